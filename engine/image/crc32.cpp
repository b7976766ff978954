#include "engine/image/crc32.h"

#include <zlib.h>

#include <cstring>
#include <numeric>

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
    return n == 0 ? folded : update_plain(folded, p, n);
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
#define CRC32_WIDE_FN __attribute__((target("pclmul,sse2,avx512f,avx512bw,avx512vbmi,vpclmulqdq")))

CRC32_WIDE_FN inline __m512i fold_wide(__m512i x, __m512i k, __m512i next) {
    const __m512i lo = _mm512_clmulepi64_epi128(x, k, 0x00);
    const __m512i hi = _mm512_clmulepi64_epi128(x, k, 0x11);
    return _mm512_ternarylogic_epi64(lo, hi, next, 0x96);
}

CRC32_WIDE_FN inline __m512i load_wide(const std::uint8_t* p) {
    return _mm512_loadu_si512(p);
}

// A fold's two constants in each of the four lanes: across 16, 8 and 4 blocks of 16 bytes.
CRC32_WIDE_FN inline __m512i by16_wide() {
    return _mm512_set_epi64(0x1322d1430, 0x11542778a, 0x1322d1430, 0x11542778a, 0x1322d1430,
                            0x11542778a, 0x1322d1430, 0x11542778a);
}
CRC32_WIDE_FN inline __m512i by8_wide() {
    return _mm512_set_epi64(0x14a7fe880, 0x1e88ef372, 0x14a7fe880, 0x1e88ef372, 0x14a7fe880,
                            0x1e88ef372, 0x14a7fe880, 0x1e88ef372);
}
CRC32_WIDE_FN inline __m512i by4_wide() {
    return _mm512_set_epi64(0x1c6e41596, 0x154442bd4, 0x1c6e41596, 0x154442bd4, 0x1c6e41596,
                            0x154442bd4, 0x1c6e41596, 0x154442bd4);
}

// A stream's first register with the inverted CRC it goes on from added to its first 4 bytes.
CRC32_WIDE_FN inline __m512i starting(__m512i x, std::uint32_t crc) {
    return _mm512_xor_si512(x, _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(~crc))));
}

// A register's four blocks, in order, folded into the last.
CRC32_WIDE_FN inline __m128i to_one(__m512i x) {
    __m128i one = _mm512_maskz_extracti32x4_epi32(0xF, x, 0);
    one = fold(one, by1(), _mm512_maskz_extracti32x4_epi32(0xF, x, 1));
    one = fold(one, by1(), _mm512_maskz_extracti32x4_epi32(0xF, x, 2));
    return fold(one, by1(), _mm512_maskz_extracti32x4_epi32(0xF, x, 3));
}

// update_folded() with four lanes in each of four 64-byte registers: 256 bytes a step.
CRC32_WIDE_FN std::uint32_t update_wide(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    if (n < 256) return update_folded(crc, p, n);
    const __m512i by16 = by16_wide();
    const __m512i by4 = by4_wide();
    __m512i x0 = starting(load_wide(p), crc);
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
    x1 = fold_wide(x0, by4, x1);
    x2 = fold_wide(x1, by4, x2);
    x3 = fold_wide(x2, by4, x3);
    for (; n >= 64; p += 64, n -= 64) x3 = fold_wide(x3, by4, load_wide(p));
    return finish(to_one(x3), p, n);
}

// The sum of a register's eight 64-bit lanes, modulo 2^32.
CRC32_WIDE_FN inline std::uint32_t total(__m512i x) {
    alignas(64) std::uint64_t lane[8];
    _mm512_store_si512(lane, x);
    return static_cast<std::uint32_t>(std::accumulate(lane, lane + 8, std::uint64_t{0}));
}

// The CRC-32 that two registers of a stream fold to, each after the other.
CRC32_WIDE_FN std::uint32_t finish_two(__m512i x0, __m512i x1) {
    return finish(to_one(fold_wide(x0, by4_wide(), x1)), nullptr, 0);
}

// Each 256 bytes dealt into 128 even and 128 odd by byte permutes, each lane's 128 folded
// into its own two registers; the sums taken beside.
CRC32_WIDE_FN void update_pairs_wide(std::uint32_t& even, std::uint32_t& odd,
                                     std::uint32_t& even_sum, std::uint32_t& odd_sum,
                                     const std::uint8_t* p, std::size_t pairs) {
    const __m512i by8 = by8_wide();
    alignas(64) static constexpr std::uint8_t kEven[64] = {
        0,  2,  4,   6,   8,   10,  12,  14,  16,  18,  20,  22,  24,  26,  28,  30,
        32, 34, 36,  38,  40,  42,  44,  46,  48,  50,  52,  54,  56,  58,  60,  62,
        64, 66, 68,  70,  72,  74,  76,  78,  80,  82,  84,  86,  88,  90,  92,  94,
        96, 98, 100, 102, 104, 106, 108, 110, 112, 114, 116, 118, 120, 122, 124, 126};
    const __m512i to_even = _mm512_load_si512(kEven);
    const __m512i to_odd = _mm512_add_epi8(to_even, _mm512_set1_epi8(1));
    if (pairs == 0) return;
    const __m512i zero = _mm512_setzero_si512();
    __m512i sums_even = zero;
    __m512i sums_odd = zero;
    // The even and the odd bytes of the 128 bytes at q, their sums added.
    const auto deal = [&](const std::uint8_t* q, __m512i& even_bytes,
                          __m512i& odd_bytes) CRC32_WIDE_FN {
        const __m512i a = load_wide(q);
        const __m512i b = load_wide(q + 64);
        even_bytes = _mm512_permutex2var_epi8(a, to_even, b);
        odd_bytes = _mm512_permutex2var_epi8(a, to_odd, b);
        sums_even = _mm512_add_epi64(sums_even, _mm512_sad_epu8(even_bytes, zero));
        sums_odd = _mm512_add_epi64(sums_odd, _mm512_sad_epu8(odd_bytes, zero));
    };
    __m512i e[2];
    __m512i o[2];
    deal(p, e[0], o[0]);
    deal(p + 128, e[1], o[1]);
    e[0] = starting(e[0], even);
    o[0] = starting(o[0], odd);
    for (std::size_t i = 128; i < pairs; i += 128) {
        p += 256;
        for (int k = 0; k < 2; ++k) {
            __m512i even_bytes;
            __m512i odd_bytes;
            deal(p + 128 * k, even_bytes, odd_bytes);
            e[k] = fold_wide(e[k], by8, even_bytes);
            o[k] = fold_wide(o[k], by8, odd_bytes);
        }
    }
    even = finish_two(e[0], e[1]);
    odd = finish_two(o[0], o[1]);
    even_sum += total(sums_even);
    odd_sum += total(sums_odd);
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

UpdatePairs chosen_pairs_wide() {
#ifdef CRC32_WIDE
    return chosen_wide() != nullptr && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vbmi")
               ? update_pairs_wide
               : nullptr;
#else
    return nullptr;
#endif
}

}  // namespace

UpdatePairs pairs_folding_wide() {
    static const UpdatePairs f = chosen_pairs_wide();
    return f;
}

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

UpdatePairs pairs_folding_wide() {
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
