#pragma once
// The digit passes of every width (see digit_pass.h), inline so that a loop over records can
// take one in: AVX2 code only inside functions built for AVX2.

#include <cstddef>
#include <cstdint>

#include "engine/hex/digit_pass.h"
#include "engine/hex/hex_codec.h"
#include "engine/hex/hex_field.h"

// Not on Windows: GCC there keeps 32-byte vectors on a stack aligned to 16 only.
#if defined(HEXCODEC_SSE2) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && \
    !defined(_WIN32)
#include <immintrin.h>
#define DIGIT_PASS_AVX2 1
#define AVX2_FN __attribute__((target("avx2")))
// AVX-512 on 32-byte vectors: byte permutes from two registers, masked loads, three-way logic.
#define DIGIT_PASS_AVX512 1
#define AVX512_FN __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512vbmi")))
#endif

namespace talvane {

namespace hexcodec::blocks {

template <Order order, bool skip_two>
inline bool pass_plain(const char* p, std::size_t n, char* out, PassResult& r) {
    const std::size_t from = skip_two ? 2 : 0;
    unsigned flags = 0;
    unsigned sum = 0;
    std::uint32_t head = 0;
    for (std::size_t i = from; i < n; i += 2) {
        const unsigned hi = detail::nibble(p[i]);
        const unsigned lo = detail::nibble(p[i + 1]);
        flags |= hi | lo;
        const unsigned byte = (hi << 4 | lo) & 0xFF;
        sum += byte;
        if (i < 8) head |= byte << (4 * i);
    }
    if ((flags & 0x100) != 0) return false;
    r.sum = sum & 0xFF;
    r.head = head;
    if (order == Order::swapped) {
        copy_upper(p, 8, out);
        copy_upper_swapped(p + 8, (n - 8) / 4, out + 8);
        if ((n - 8) % 4 != 0) copy_upper(p + n - 2, 2, out + n - 2);
    } else {
        copy_upper(p, n, out);
    }
    return true;
}

#ifdef HEXCODEC_SSE2

// Digit values summed in byte lanes (modulo 256), even lanes high digits: the byte sum.
inline unsigned byte_sum(__m128i values) {
    const __m128i bytes = _mm_add_epi8(_mm_slli_epi16(values, 4), _mm_srli_epi16(values, 8));
    const __m128i s =
        _mm_sad_epu8(_mm_and_si128(bytes, _mm_set1_epi16(0x00FF)), _mm_setzero_si128());
    return static_cast<unsigned>(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8))) &
           0xFF;
}

// The four bytes the digit values of the first 8 lanes spell, the first in the low byte.
inline std::uint32_t head_bytes(__m128i values) {
    const __m128i bytes = detail::pair_values(values);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(bytes, bytes)));
}

// Lanes 0 and 1 clear, the rest set: the two characters a pass may leave out.
alignas(16) inline constexpr char kSkipTwo16[16] = {0,  0,  -1, -1, -1, -1, -1, -1,
                                                    -1, -1, -1, -1, -1, -1, -1, -1};

// Sixteen characters: `good` keeps the lanes that hold digits, `values` adds their values;
// only the lanes `keep` marks count. Returns this block's values.
template <bool masked>
inline __m128i add_sse2(__m128i c, __m128i keep, __m128i& good, __m128i& values) {
    const __m128i letter = detail::is_letter(c);
    __m128i ok = _mm_or_si128(detail::is_digit(c), letter);
    __m128i v = _mm_add_epi8(_mm_and_si128(c, _mm_set1_epi8(0x0F)),
                             _mm_and_si128(letter, _mm_set1_epi8(9)));
    if (masked) {
        ok = _mm_or_si128(ok, _mm_andnot_si128(keep, _mm_set1_epi8(-1)));
        v = _mm_and_si128(v, keep);
    }
    good = _mm_and_si128(good, ok);
    values = _mm_add_epi8(values, v);
    return v;
}

// Block k's characters as they go out.
template <Order order>
inline __m128i out_sse2(__m128i c, bool first) {
    if (order == Order::swapped) {
        const __m128i s = detail::swap_pairs16(c);
        // The first 8 characters stay: the count and the address.
        c = first ? _mm_unpackhi_epi64(_mm_unpacklo_epi64(c, c), s) : s;
    }
    return detail::upper16(c);
}

template <Order order, bool skip_two>
inline bool pass_sse2(const char* p, std::size_t n, char* out, PassResult& r) {
    __m128i good = _mm_set1_epi8(-1);
    __m128i values = _mm_setzero_si128();
    // The first block, in part when the run is shorter.
    __m128i c = detail::load(p);
    __m128i keep = detail::load(detail::kKeep + 16 - (n < 16 ? n : 16));
    if (skip_two) keep = _mm_and_si128(keep, detail::load(kSkipTwo16));
    r.head = head_bytes(add_sse2<true>(c, keep, good, values));
    detail::store(out, out_sse2<order>(c, true));
    std::size_t i = 16;
    for (; i + 16 <= n; i += 16) {
        c = detail::load(p + i);
        add_sse2<false>(c, c, good, values);
        detail::store(out + i, out_sse2<order>(c, false));
    }
    if (i < n) {
        c = detail::load(p + i);
        add_sse2<true>(c, detail::load(detail::kKeep + 16 - (n - i)), good, values);
        detail::store(out + i, out_sse2<order>(c, false));
    }
    r.sum = byte_sum(values);
    return _mm_movemask_epi8(good) == 0xFFFF;
}

#endif

#ifdef DIGIT_PASS_AVX2

// All bits set in 32 lanes, clear in 32: loads from it keep a run's first lanes of a block.
alignas(32) inline constexpr char kKeep32[64] = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};

// The constants of a block, 32 lanes each: tables looked up by a character's high or low
// four bits, in both 16-lane halves.
struct alignas(32) Avx2Constants {
    char x0f[32];
    char high_class[32], low_class[32];  // bit 0: a digit 0-9; bit 1: a letter A-F, a-f
    char high_nine[32];                  // nine more for letters
    char high_case[32];                  // what upper case keeps
    char swap_first[32], swap[32];       // the two bytes of each pair exchanged
    char skip_two[32];
    char pair_weights[32];  // 16 and 1: a byte from its two digit values
    // A common record's first block as its Intel HEX line holds it from the count: the
    // address moved over the page, the count and the type zeroed, then "20" and "00" added.
    char common_first[2][32];  // straight, swapped
    char common_head[32];
};
inline constexpr Avx2Constants kAvx2 = [] {
    Avx2Constants k{};
    constexpr char kSwap[16] = {2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13};
    for (int i = 0; i < 32; ++i) {
        const int n = i % 16;
        k.x0f[i] = 0x0F;
        k.high_class[i] = static_cast<char>(n == 3 ? 1 : n == 4 || n == 6 ? 2 : 0);
        k.low_class[i] = static_cast<char>((n <= 9 ? 1 : 0) | (n >= 1 && n <= 6 ? 2 : 0));
        k.high_nine[i] = static_cast<char>(n == 4 || n == 6 ? 9 : 0);
        k.high_case[i] = static_cast<char>(n == 6 ? 0xDF : 0xFF);
        // The first 8 characters of a run stay where they are.
        k.swap_first[i] = static_cast<char>(i < 8 ? i : kSwap[n]);
        k.swap[i] = kSwap[n];
        k.skip_two[i] = static_cast<char>(i < 2 ? 0 : -1);
        k.pair_weights[i] = static_cast<char>(i % 2 == 0 ? 16 : 1);
        for (const int swapped : {0, 1}) {
            const int rest = swapped != 0 ? kSwap[n] : n;
            k.common_first[swapped][i] = static_cast<char>(i >= 2 && i < 6 ? i + 2
                                                           : i < 8         ? -128
                                                                           : rest);
        }
        k.common_head[i] = static_cast<char>(i == 0 ? '2' : i == 1 || i == 6 || i == 7 ? '0' : 0);
    }
    return k;
}();

AVX2_FN inline __m256i load32(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

AVX2_FN inline void store32(char* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// The constants as vectors, made once for many blocks.
struct Avx2Regs {
    __m256i x0f, high_class, low_class, high_nine, high_case, swap_first, swap, skip_two;
    AVX2_FN Avx2Regs()
        : x0f(load32(kAvx2.x0f)),
          high_class(load32(kAvx2.high_class)),
          low_class(load32(kAvx2.low_class)),
          high_nine(load32(kAvx2.high_nine)),
          high_case(load32(kAvx2.high_case)),
          swap_first(load32(kAvx2.swap_first)),
          swap(load32(kAvx2.swap)),
          skip_two(load32(kAvx2.skip_two)) {
        // Values the compiler cannot see through: kept in registers or reloaded in one
        // instruction, never rebuilt from immediates in a loop.
        asm("" : "+x"(x0f));
    }
};

AVX2_FN inline __m128i load16(const char* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

// Digit values (modulo 256) in byte lanes, even lanes high digits: the bytes they spell
// (modulo 256) in the 16-bit lanes.
AVX2_FN inline __m128i pair_bytes_avx2(__m128i values) {
    return _mm_maddubs_epi16(values, load16(kAvx2.pair_weights));
}

// The sum of the bytes that a pass's digit values spell, modulo 256: lanes 16 apart hold
// digits of the same rank, so the halves add first; then each 16-bit lane's low byte moved
// up alone, and all bytes added.
AVX2_FN inline unsigned byte_sum_avx2(__m256i values) {
    const __m128i half =
        _mm_add_epi8(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
    const __m128i s = _mm_sad_epu8(_mm_slli_epi16(pair_bytes_avx2(half), 8), _mm_setzero_si128());
    return static_cast<unsigned>(_mm_cvtsi128_si32(_mm_add_epi32(s, _mm_unpackhi_epi64(s, s)))) &
           0xFF;
}

// The four bytes the digit values of the first 8 lanes spell, the first in the low byte.
AVX2_FN inline std::uint32_t head_bytes_avx2(__m128i values) {
    const __m128i bytes = pair_bytes_avx2(values);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(bytes, bytes)));
}

// A common record (an S2 record of 32 data bytes) from its count field to its checksum.
inline constexpr std::size_t kCommonChars = 74;

// A common record's first block of upper-case digits as its Intel HEX line's count, address
// and type: "20", the address, "00".
template <Order order>
AVX2_FN inline __m256i common_head(__m256i digits) {
    return _mm256_or_si256(
        _mm256_shuffle_epi8(digits, load32(kAvx2.common_first[order == Order::swapped ? 1 : 0])),
        load32(kAvx2.common_head));
}

// A common record's checksum: the last pair of lanes of its last block's digit values.
AVX2_FN inline unsigned common_checksum(__m256i tail) {
    return static_cast<unsigned>(_mm_extract_epi16(pair_bytes_avx2(_mm256_castsi256_si128(tail)),
                                                   (kCommonChars - 64) / 2 - 1));
}

// 32 characters: `good` keeps a lane's lowest class (0: not a digit), `values` adds the digit
// values; only the lanes `keep` marks count. Returns this block's values. Stores the block
// as it goes out.
template <Order order, bool masked, bool common = false>
AVX2_FN inline __m256i add_avx2(const Avx2Regs& k, __m256i c, __m256i keep, __m256i& good,
                                __m256i& values, char* out, bool first) {
    const __m256i x0f = k.x0f;
    const __m256i low = _mm256_and_si256(c, x0f);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(c, 4), x0f);
    __m256i cls = _mm256_and_si256(_mm256_shuffle_epi8(k.high_class, high),
                                   _mm256_shuffle_epi8(k.low_class, low));
    __m256i v = _mm256_add_epi8(low, _mm256_shuffle_epi8(k.high_nine, high));
    if (masked) {
        cls = _mm256_or_si256(cls, _mm256_xor_si256(keep, _mm256_cmpeq_epi8(keep, keep)));
        v = _mm256_and_si256(v, keep);
    }
    good = _mm256_min_epu8(good, cls);
    values = _mm256_add_epi8(values, v);
    __m256i o = _mm256_and_si256(c, _mm256_shuffle_epi8(k.high_case, high));
    if (common) {
        // A common record's first block: its line's head (see pass_common_avx2).
        o = common_head<order>(o);
    } else if (order == Order::swapped) {
        // The first 8 characters of the first block stay.
        o = _mm256_shuffle_epi8(o, first ? k.swap_first : k.swap);
    }
    store32(out, o);
    return v;
}

template <Order order, bool skip_two>
AVX2_FN inline bool pass_avx2(const Avx2Regs& k, const char* p, std::size_t n, char* out,
                              PassResult& r) {
    __m256i good = _mm256_cmpeq_epi8(_mm256_setzero_si256(), _mm256_setzero_si256());
    __m256i values = _mm256_setzero_si256();
    __m256i head;
    if (n >= 32 && !skip_two) {
        head = add_avx2<order, false>(k, load32(p), good, good, values, out, true);
    } else {
        __m256i keep = load32(kKeep32 + 32 - (n < 32 ? n : 32));
        if (skip_two) keep = _mm256_and_si256(keep, k.skip_two);
        head = add_avx2<order, true>(k, load32(p), keep, good, values, out, true);
    }
    r.head = head_bytes_avx2(_mm256_castsi256_si128(head));
    std::size_t i = 32;
    for (; i + 32 <= n; i += 32)
        add_avx2<order, false>(k, load32(p + i), good, good, values, out + i, false);
    if (i < n)
        add_avx2<order, true>(k, load32(p + i), load32(kKeep32 + 32 - (n - i)), good, values,
                              out + i, false);
    r.sum = byte_sum_avx2(values);
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(good, _mm256_setzero_si256())) == 0;
}

// The pass of a common record's 74 characters from its count field (an S2 record of 32 data
// bytes): as pass_avx2, but the first 8 characters go out as its Intel HEX line's count,
// address and type, "20", the address and "00"; `last` is its last byte, the checksum.
template <Order order>
AVX2_FN inline bool pass_common_avx2(const Avx2Regs& k, const char* p, char* out, PassResult& r,
                                     unsigned& last) {
    constexpr std::size_t n = kCommonChars;
    __m256i good = _mm256_cmpeq_epi8(_mm256_setzero_si256(), _mm256_setzero_si256());
    __m256i values = _mm256_setzero_si256();
    const __m256i head = add_avx2<order, false, true>(k, load32(p), good, good, values, out, true);
    r.head = head_bytes_avx2(_mm256_castsi256_si128(head));
    add_avx2<order, false>(k, load32(p + 32), good, good, values, out + 32, false);
    const __m256i tail = add_avx2<order, true>(k, load32(p + 64), load32(kKeep32 + 32 - (n - 64)),
                                               good, values, out + 64, false);
    last = common_checksum(tail);
    r.sum = byte_sum_avx2(values);
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(good, _mm256_setzero_si256())) == 0;
}

#ifdef DIGIT_PASS_AVX512

// A character less '0' indexes these 64: its digit value, 0x80 for what is not a digit.
struct alignas(32) Avx512Constants {
    char value[64];
    char upper[32];  // a digit value's upper-case digit, in both halves
};
inline constexpr Avx512Constants kAvx512 = [] {
    Avx512Constants k{};
    for (int i = 0; i < 64; ++i) k.value[i] = static_cast<char>(hexfield::kValue['0' + i]);
    for (int i = 0; i < 32; ++i) k.upper[i] = kDigits[i % 16];
    return k;
}();

// The constants as vectors, made once for many records.
struct Avx512Regs {
    __m256i value_low, value_high, upper, zero_digit, swap;
    AVX512_FN Avx512Regs()
        : value_low(load32(kAvx512.value)),
          value_high(load32(kAvx512.value + 32)),
          upper(load32(kAvx512.upper)),
          zero_digit(_mm256_set1_epi8('0')),
          swap(load32(kAvx2.swap)) {
        // As in Avx2Regs: never rebuilt from an immediate in a loop.
        asm("" : "+v"(zero_digit));
    }
};

// 32 characters: `bad` gathers bits 6 and 7 of each one's index (outside '0' to 'o') and
// of its value (not a digit), `values` adds the digit values. Returns the values.
AVX512_FN inline __m256i values_avx512(const Avx512Regs& k, __m256i c, __m256i& bad,
                                       __m256i& values) {
    const __m256i index = _mm256_sub_epi8(c, k.zero_digit);
    const __m256i v = _mm256_permutex2var_epi8(k.value_low, index, k.value_high);
    bad = _mm256_ternarylogic_epi32(bad, index, v, 0xFE);
    values = _mm256_add_epi8(values, v);
    return v;
}

// pass_common_avx2() with each character's value and its upper-case digit looked up by the
// character itself, and the last block loaded under a mask, the rest as '0'.
template <Order order>
AVX512_FN inline bool pass_common_avx512(const Avx512Regs& k, const char* p, char* out,
                                         PassResult& r, unsigned& last) {
    constexpr std::size_t n = kCommonChars;
    __m256i bad = _mm256_setzero_si256();
    __m256i values = _mm256_setzero_si256();
    const __m256i head = values_avx512(k, load32(p), bad, values);
    store32(out, common_head<order>(_mm256_shuffle_epi8(k.upper, head)));
    r.head = head_bytes_avx2(_mm256_castsi256_si128(head));
    const auto swapped = [&](__m256i digits) AVX512_FN {
        return order == Order::swapped ? _mm256_shuffle_epi8(digits, k.swap) : digits;
    };
    const __m256i middle = values_avx512(k, load32(p + 32), bad, values);
    store32(out + 32, swapped(_mm256_shuffle_epi8(k.upper, middle)));
    const __m256i tail = values_avx512(
        k, _mm256_mask_loadu_epi8(k.zero_digit, (__mmask32{1} << (n - 64)) - 1, p + 64), bad,
        values);
    store32(out + 64, swapped(_mm256_shuffle_epi8(k.upper, tail)));
    last = common_checksum(tail);
    r.sum = byte_sum_avx2(values);
    return _mm256_test_epi8_mask(bad, _mm256_set1_epi8(static_cast<char>(0xC0))) == 0;
}

#endif

// Reads n bytes from 2n upper-case hex digits as hexcodec::decode_upper() does, 32 at a time.
AVX2_FN inline void decode_upper_avx2(const char* p, std::size_t n, std::uint8_t* out) {
    const __m256i x0f = _mm256_set1_epi8(0x0F);
    const __m256i one = _mm256_set1_epi8(1);
    // A pair of digit values to one byte: the first times 16 plus the second.
    const __m256i weights = _mm256_set1_epi16(0x0110);
    // A letter's bit 6 adds nine to its low four bits.
    const auto values = [&](__m256i c) AVX2_FN {
        const __m256i letter = _mm256_and_si256(_mm256_srli_epi16(c, 6), one);
        const __m256i v = _mm256_add_epi8(_mm256_and_si256(c, x0f), letter);
        return _mm256_maddubs_epi16(_mm256_add_epi8(v, _mm256_slli_epi16(letter, 3)), weights);
    };
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i bytes =
            _mm256_packus_epi16(values(load32(p + 2 * i)), values(load32(p + 2 * i + 32)));
        // packus works within each 16-byte half: its quarters back in order.
        store32(reinterpret_cast<char*>(out + i), _mm256_permute4x64_epi64(bytes, 0xD8));
    }
    decode_upper(p + 2 * i, n - i, out + i);
}

#endif

}  // namespace hexcodec::blocks

}  // namespace talvane
