#include "engine/image/crc32.h"

#include <zlib.h>

#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__) && !defined(HEXCODEC_PLAIN)
#include <immintrin.h>
#define CRC32_FOLDING 1
// Not on Windows: GCC there keeps vectors wider than 16 bytes on a stack aligned to 16 only.
#ifndef _WIN32
#define CRC32_WIDE 1
#endif
#endif

namespace talvane::crc {

std::uint32_t update_plain(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    return static_cast<std::uint32_t>(crc32_z(crc, p, n));
}

#ifdef CRC32_FOLDING

namespace {

// x^(k+32) and x^(k-32) modulo the polynomial, bit-reflected, for folding 128 bits across
// k bits: 16 * 128 (sixteen lanes at once), 4 * 128 (four) and 128 (one lane into the next).
#define CRC32_FN __attribute__((target("pclmul,sse2")))

CRC32_FN inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

CRC32_FN inline __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The constants of a fold across 4 blocks of 16 bytes and across 1.
CRC32_FN inline __m128i by4() {
    return _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
}
CRC32_FN inline __m128i by1() {
    return _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
}

// The last whole blocks of 16 bytes folded into x, which holds the block before them; then
// what is left has the same remainder, in the place of the last block, so the byte-wise CRC
// of it and of the tail ends where the whole would.
CRC32_FN std::uint32_t finish(__m128i x, const std::uint8_t* p, std::size_t n) {
    for (; n >= 16; p += 16, n -= 16) x = fold(x, by1(), load(p));
    alignas(16) std::uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
    // zlib inverts before and after: from a register of 0, the inversion taken off again.
    const auto folded = static_cast<std::uint32_t>(crc32_z(0xFFFFFFFFul, rest, sizeof rest));
    return update_plain(folded, p, n);
}

// Folds whole blocks of 16 bytes into one, four lanes at a time.
CRC32_FN std::uint32_t update_folded(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    if (n < 64) return update_plain(crc, p, n);
    // The register starts inverted: the same as that inversion added to the first 4 bytes.
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m128i x1 = load(p + 16);
    __m128i x2 = load(p + 32);
    __m128i x3 = load(p + 48);
    p += 64;
    n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x0 = fold(x0, by4(), load(p));
        x1 = fold(x1, by4(), load(p + 16));
        x2 = fold(x2, by4(), load(p + 32));
        x3 = fold(x3, by4(), load(p + 48));
    }
    x1 = fold(x0, by1(), x1);
    x2 = fold(x1, by1(), x2);
    return finish(fold(x2, by1(), x3), p, n);
}

#ifdef CRC32_WIDE
// The same with four lanes in each of four 64-byte registers: 256 bytes a step.
#define CRC32_WIDE_FN __attribute__((target("pclmul,sse2,avx512f,vpclmulqdq")))

CRC32_WIDE_FN inline __m512i fold_wide(__m512i x, __m512i k, __m512i next) {
    const __m512i lo = _mm512_clmulepi64_epi128(x, k, 0x00);
    const __m512i hi = _mm512_clmulepi64_epi128(x, k, 0x11);
    return _mm512_ternarylogic_epi64(lo, hi, next, 0x96);
}

CRC32_WIDE_FN inline __m512i load_wide(const std::uint8_t* p) {
    return _mm512_loadu_si512(p);
}

CRC32_WIDE_FN std::uint32_t update_wide(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    if (n < 256) return update_folded(crc, p, n);
    // Across 16 blocks of 16 bytes, and across 4.
    const __m512i by16 = _mm512_set_epi64(0x1322d1430, 0x11542778a, 0x1322d1430, 0x11542778a,
                                          0x1322d1430, 0x11542778a, 0x1322d1430, 0x11542778a);
    const __m512i by4_wide = _mm512_set_epi64(0x1c6e41596, 0x154442bd4, 0x1c6e41596, 0x154442bd4,
                                              0x1c6e41596, 0x154442bd4, 0x1c6e41596, 0x154442bd4);
    __m512i x0 = _mm512_xor_si512(
        load_wide(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(~crc))));
    __m512i x1 = load_wide(p + 64);
    __m512i x2 = load_wide(p + 128);
    __m512i x3 = load_wide(p + 192);
    p += 256;
    n -= 256;
    for (; n >= 256; p += 256, n -= 256) {
        x0 = fold_wide(x0, by16, load_wide(p));
        x1 = fold_wide(x1, by16, load_wide(p + 64));
        x2 = fold_wide(x2, by16, load_wide(p + 128));
        x3 = fold_wide(x3, by16, load_wide(p + 192));
    }
    x1 = fold_wide(x0, by4_wide, x1);
    x2 = fold_wide(x1, by4_wide, x2);
    x3 = fold_wide(x2, by4_wide, x3);
    for (; n >= 64; p += 64, n -= 64) x3 = fold_wide(x3, by4_wide, load_wide(p));
    // The register's four blocks, in order, into the last.
    __m128i x = _mm512_maskz_extracti32x4_epi32(0xF, x3, 0);
    x = fold(x, by1(), _mm512_maskz_extracti32x4_epi32(0xF, x3, 1));
    x = fold(x, by1(), _mm512_maskz_extracti32x4_epi32(0xF, x3, 2));
    x = fold(x, by1(), _mm512_maskz_extracti32x4_epi32(0xF, x3, 3));
    return finish(x, p, n);
}
#endif

Update chosen() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") ? update_folded : nullptr;
}

Update chosen_wide() {
#ifdef CRC32_WIDE
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("vpclmulqdq")
               ? update_wide
               : nullptr;
#else
    return nullptr;
#endif
}

}  // namespace

Update folding() {
    static const Update f = chosen();
    return f;
}

Update folding_wide() {
    static const Update f = chosen_wide();
    return f;
}

#else

Update folding() {
    return nullptr;
}

Update folding_wide() {
    return nullptr;
}

#endif

std::uint32_t update(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    static const Update f = folding_wide() != nullptr ? folding_wide()
                            : folding() != nullptr    ? folding()
                                                      : update_plain;
    return f(crc, p, n);
}

}  // namespace talvane::crc
