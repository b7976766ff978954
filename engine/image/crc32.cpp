#include "engine/image/crc32.h"

#include <zlib.h>

#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__) && !defined(HEXCODEC_PLAIN)
#include <immintrin.h>
#define CRC32_FOLDING 1
#endif

namespace talvane::crc {

std::uint32_t update_plain(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    return static_cast<std::uint32_t>(crc32_z(crc, p, n));
}

#ifdef CRC32_FOLDING

namespace {

// x^(k+32) and x^(k-32) modulo the polynomial, bit-reflected, for folding 128 bits across
// k = 4 * 128 bits (four lanes at once) and k = 128 bits (one lane into the next).
#define CRC32_FN __attribute__((target("pclmul,sse2")))

CRC32_FN inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

CRC32_FN inline __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Folds whole blocks of 16 bytes into one: what is left has the same remainder, in the place
// of the last block, so the byte-wise CRC of it and of the tail ends where the whole would.
CRC32_FN std::uint32_t update_folded(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    if (n < 64) return update_plain(crc, p, n);
    const __m128i by4 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i by1 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    // The register starts inverted: the same as that inversion added to the first 4 bytes.
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m128i x1 = load(p + 16);
    __m128i x2 = load(p + 32);
    __m128i x3 = load(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x0 = fold(x0, by4, load(p));
        x1 = fold(x1, by4, load(p + 16));
        x2 = fold(x2, by4, load(p + 32));
        x3 = fold(x3, by4, load(p + 48));
    }
    x1 = fold(x0, by1, x1);
    x2 = fold(x1, by1, x2);
    x3 = fold(x2, by1, x3);
    for (; n >= 16; p += 16, n -= 16) x3 = fold(x3, by1, load(p));
    alignas(16) std::uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x3);
    // zlib inverts before and after: from a register of 0, the inversion taken off again.
    const auto folded = static_cast<std::uint32_t>(crc32_z(0xFFFFFFFFul, rest, sizeof rest));
    return update_plain(folded, p, n);
}

Update chosen() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") ? update_folded : nullptr;
}

}  // namespace

Update folding() {
    static const Update f = chosen();
    return f;
}

#else

Update folding() {
    return nullptr;
}

#endif

std::uint32_t update(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    static const Update f = folding() != nullptr ? folding() : update_plain;
    return f(crc, p, n);
}

}  // namespace talvane::crc
