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
// AVX-512: byte permutes, masked loads, three-way logic.
#define DIGIT_PASS_AVX512 1
#define AVX512_FN __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512vbmi")))
#endif

namespace talvane {

namespace hexcodec::blocks {

// What the pass of a common record (an S2 record of 32 data bytes) reads besides its digits.
struct CommonFields {
    unsigned sum = 0;      // of its bytes, modulo 256
    std::uint32_t at = 0;  // its page and address: page << 16 | address
    unsigned last = 0;     // its last byte, the checksum
};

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
struct alignas(64) Avx512Constants {
    char value[64];
    char upper[64];        // a digit value's upper-case digit, in each 16-lane quarter
    char swap[64];         // as kAvx2.swap
    char fields_zero[16];  // '0' in a common record's 8 lanes of fields, 0 past them
    char line_head[16];    // "20", four lanes for the address, "00"
    // The low bytes of 16-bit lanes holding 4 sums, the page, the address's two bytes and the
    // checksum, as the address (low byte first), the page, the checksum, then the sums.
    char fields_order[16];
};
inline constexpr Avx512Constants kAvx512 = [] {
    Avx512Constants k{};
    for (int i = 0; i < 64; ++i) {
        k.value[i] = static_cast<char>(hexfield::kValue['0' + i]);
        k.upper[i] = kDigits[i % 16];
        k.swap[i] = kAvx2.swap[i % 32];
    }
    constexpr char kFieldsOrder[16] = {12, 10, 8, 14, 0, 2, 4, 6, -1, -1, -1, -1, -1, -1, -1, -1};
    for (int i = 0; i < 16; ++i) {
        k.fields_zero[i] = i < 8 ? '0' : 0;
        k.line_head[i] = i == 0 ? '2' : '0';
        k.fields_order[i] = kFieldsOrder[i];
    }
    return k;
}();

// The constants as vectors, made once for many records.
struct Avx512Regs {
    __m512i value, upper, swap, zero_digit, not_digit;
    __m128i fields_zero, line_head, fields_order;
    AVX512_FN Avx512Regs()
        : value(_mm512_load_si512(kAvx512.value)),
          upper(_mm512_load_si512(kAvx512.upper)),
          swap(_mm512_load_si512(kAvx512.swap)),
          zero_digit(_mm512_set1_epi8('0')),
          not_digit(_mm512_set1_epi8(static_cast<char>(0xC0))),
          fields_zero(load16(kAvx512.fields_zero)),
          line_head(load16(kAvx512.line_head)),
          fields_order(load16(kAvx512.fields_order)) {
        // As in Avx2Regs: never rebuilt from an immediate in a loop.
        asm("" : "+v"(zero_digit), "+v"(not_digit));
    }
};

// The unmasked forms of these read a vector GCC 12 warns is left undefined; all lanes kept.
AVX512_FN inline __m512i lookup64(__m512i index, __m512i table) {
    return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, table);
}

template <int k>
AVX512_FN inline __m256i half(__m512i v) {
    return _mm512_maskz_extracti64x4_epi64(0xF, v, k);
}

template <int k>
AVX512_FN inline __m128i quarter(__m512i v) {
    return _mm512_maskz_extracti32x4_epi32(0xF, v, k);
}

// pass_common_avx2() in 64-byte vectors: the 64 data characters in one, the fields around
// them in 8 lanes of another: the page, the address, then the checksum (the caller has seen
// "24" in the count). A character less '0' looks up its value; bits 6 and 7 of that index
// (not '0' to 'o') or of the value (not a digit) refuse it. Reads and writes nothing past
// the record's 74 characters and their 72 as they go out (the checksum's are not written).
template <Order order>
AVX512_FN inline bool pass_common_avx512(const Avx512Regs& k, const char* p, char* out,
                                         CommonFields& f) {
    constexpr std::size_t n = kCommonChars;
    const __m128i fields = _mm_mask_loadu_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2)), 0xC0, p + n - 8);
    // The 8 lanes past the fields hold 0, a digit 0.
    const __m128i fields_index = _mm_sub_epi8(fields, k.fields_zero);
    const __m128i fields_values =
        quarter<0>(lookup64(_mm512_zextsi128_si512(fields_index), k.value));
    const __m512i index = _mm512_sub_epi8(_mm512_loadu_si512(p + 8), k.zero_digit);
    const __m512i values = lookup64(index, k.value);
    const __m512i bad = _mm512_ternarylogic_epi32(
        index, values, _mm512_zextsi128_si512(_mm_or_si128(fields_index, fields_values)), 0xFE);
    const __m512i data = order == Order::swapped ? _mm512_shuffle_epi8(values, k.swap) : values;
    _mm512_storeu_si512(out + 8, _mm512_shuffle_epi8(k.upper, data));
    // The line's count, address and type: "20", the address, "00".
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                     _mm_mask_shuffle_epi8(k.line_head, 0x3C, quarter<0>(k.upper), fields_values));
    // The data's values summed in 8 lanes (lanes 8 apart hold digits of the same rank, the
    // sums modulo 256), the fields' after them; as bytes (the data's modulo 256), the address
    // low and high, the page, the checksum and the data's four: 8 that sum to the record's
    // bytes less the count's 24.
    const __m256i half_sum = _mm256_add_epi8(half<0>(values), half<1>(values));
    const __m128i quarter_sum =
        _mm_add_epi8(_mm256_castsi256_si128(half_sum), _mm256_extracti128_si256(half_sum, 1));
    const __m128i eighth_sum =
        _mm_add_epi8(quarter_sum, _mm_unpackhi_epi64(quarter_sum, quarter_sum));
    const __m128i bytes = _mm_shuffle_epi8(
        pair_bytes_avx2(_mm_unpacklo_epi64(eighth_sum, fields_values)), k.fields_order);
    const auto fields_bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
    f.at = fields_bytes & 0xFFFFFF;
    f.last = fields_bytes >> 24;
    f.sum = static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm_sad_epu8(bytes, _mm_setzero_si128())) +
                                      0x24);
    return _mm512_test_epi8_mask(bad, k.not_digit) == 0;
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
