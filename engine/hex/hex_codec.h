#pragma once
// Runs of bytes written as two hex digits each: checked and summed, copied in upper case
// (straight or with the two bytes of each pair exchanged), decoded and encoded. Blocks of
// 16 characters go through SSE2 (part of every x86-64); plain C++ does the same arithmetic
// elsewhere, for runs shorter than a block, and everywhere when HEXCODEC_PLAIN is defined
// (the build option TALVANE_PLAIN_HEX_CODEC, so that the tests reach the plain branches).

#include <array>
#include <cstddef>
#include <cstdint>
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(HEXCODEC_PLAIN)
#include <emmintrin.h>
#define HEXCODEC_SSE2 1
#endif

namespace talvane {

namespace hexcodec {

inline constexpr char kDigits[] = "0123456789ABCDEF";

// The two upper-case digits of every byte.
inline constexpr auto kByteDigits = [] {
    std::array<std::array<char, 2>, 256> t{};
    for (std::size_t b = 0; b < 256; ++b) t[b] = {kDigits[b >> 4], kDigits[b & 0xF]};
    return t;
}();

namespace detail {

// Value of one hex digit, or a value above 15 when it is none.
inline unsigned nibble(char c) {
    const auto u = static_cast<unsigned char>(c);
    const bool digit = static_cast<unsigned char>(u - '0') < 10;
    const bool letter = static_cast<unsigned char>((u | 0x20) - 'a') < 6;
    return (digit || letter) ? (u & 0xF) + 9 * (u >> 6) : 0x100;
}

// check() one pair of digits at a time.
inline bool check_pairs(const char* p, std::size_t n, unsigned& sum) {
    unsigned total = 0;
    unsigned flags = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned hi = nibble(p[2 * i]);
        const unsigned lo = nibble(p[2 * i + 1]);
        flags |= hi | lo;
        total += hi << 4 | (lo & 0xF);
    }
    sum = total & 0xFF;
    return (flags & 0x100) == 0;
}

// A hex digit in upper case: bit 6 marks a letter, and a letter's bit 5 marks lower case.
inline char upper(char c) {
    const auto u = static_cast<unsigned char>(c);
    return static_cast<char>(u & ~((u >> 1) & 0x20));
}

#ifdef HEXCODEC_SSE2

inline __m128i load(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline void store(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// Signed compares after an offset: '0'..'9' and 'a'..'f' (or upper case) land on the lowest
// values a byte holds. All bits of a lane are set where the character is one.
inline __m128i is_digit(__m128i c) {
    return _mm_cmplt_epi8(_mm_add_epi8(c, _mm_set1_epi8(0x50)), _mm_set1_epi8(-118));
}
inline __m128i is_letter(__m128i c) {
    return _mm_cmplt_epi8(_mm_add_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x1F)),
                          _mm_set1_epi8(-122));
}

// Each 16-bit lane of digit values (high digit in its low byte) as one byte value.
inline __m128i pair_values(__m128i values) {
    return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 4),
                        _mm_srli_epi16(values, 8));
}

// Sixteen hex digits at a time: whether all are digits, and the sum of their values in each
// of the 16 byte lanes (modulo 256), kept as the sum of their low four bits and the count of
// letters, whose value is nine more.
struct DigitSums {
    __m128i good = _mm_set1_epi8(-1);
    __m128i low4 = _mm_setzero_si128();
    __m128i letters = _mm_setzero_si128();

    void add(__m128i c) { add(c, is_letter(c)); }
    void add(__m128i c, __m128i letter) {
        good = _mm_and_si128(good, _mm_or_si128(is_digit(c), letter));
        low4 = _mm_add_epi8(low4, _mm_and_si128(c, _mm_set1_epi8(0x0F)));
        letters = _mm_sub_epi8(letters, letter);
    }
    bool all_good() const { return _mm_movemask_epi8(good) == 0xFFFF; }
    // The sum of the bytes the digits spell, modulo 256: even lanes hold high digits.
    unsigned byte_sum() const {
        const __m128i nine_times =
            _mm_add_epi8(letters, _mm_and_si128(_mm_slli_epi16(letters, 3), _mm_set1_epi8(-8)));
        const __m128i values = _mm_add_epi8(low4, nine_times);
        // Byte values modulo 256 in the low byte of each 16-bit lane, then their sum.
        const __m128i bytes = _mm_add_epi8(_mm_slli_epi16(values, 4), _mm_srli_epi16(values, 8));
        const __m128i s =
            _mm_sad_epu8(_mm_and_si128(bytes, _mm_set1_epi16(0x00FF)), _mm_setzero_si128());
        return static_cast<unsigned>(_mm_cvtsi128_si32(s) +
                                     _mm_cvtsi128_si32(_mm_srli_si128(s, 8))) &
               0xFF;
    }
};

// All bits set in 16 lanes, clear in 16, set in 16: loads from it keep a run's first or last
// lanes of a block.
alignas(16) inline constexpr char kKeep[48] = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0,  0,  0,  0,  0,  0,  0,  0,
    0,  0,  0,  0,  0,  0,  0,  0,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// The lanes of c that `keep` marks, '0' (value 0) in the others.
inline __m128i only(__m128i keep, __m128i c) {
    return _mm_or_si128(_mm_and_si128(keep, c), _mm_andnot_si128(keep, _mm_set1_epi8('0')));
}

inline __m128i upper16(__m128i c) {
    return _mm_andnot_si128(_mm_and_si128(_mm_srli_epi16(c, 1), _mm_set1_epi8(0x20)), c);
}

// Exchanges the two-character halves of every four characters: the digits of a byte pair.
inline __m128i swap_pairs16(__m128i c) {
    constexpr int kSwap = 0xB1;  // 16-bit lanes 1, 0, 3, 2
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, kSwap), kSwap);
}

// 16 upper-case hex digits to 8 byte values, as pair_values() gives them: a letter's bit 6
// adds nine to its low four bits.
inline __m128i upper_values16(__m128i c) {
    const __m128i letter = _mm_and_si128(_mm_srli_epi16(c, 6), _mm_set1_epi8(1));
    return pair_values(_mm_add_epi8(_mm_add_epi8(_mm_and_si128(c, _mm_set1_epi8(0x0F)), letter),
                                    _mm_slli_epi16(letter, 3)));
}

// 16 hex digits to 8 byte values, one in the low half of each 16-bit lane; `bad` collects
// a set bit for every character that is not a digit.
inline __m128i decode16(__m128i c, __m128i& bad) {
    const __m128i letter = is_letter(c);
    bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_or_si128(is_digit(c), letter), _mm_set1_epi8(-1)));
    return pair_values(_mm_add_epi8(_mm_and_si128(c, _mm_set1_epi8(0x0F)),
                                    _mm_and_si128(letter, _mm_set1_epi8(9))));
}

// Nibble values (0 to 15) in byte lanes to upper-case hex digits.
inline __m128i ascii(__m128i v) {
    const __m128i letters =
        _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
    return _mm_add_epi8(_mm_add_epi8(v, _mm_set1_epi8('0')), letters);
}

// 16 bytes to 32 upper-case hex digits.
inline void encode16(__m128i bytes, char* out) {
    const __m128i low4 = _mm_set1_epi8(0x0F);
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(bytes, 4), low4);
    const __m128i lo = _mm_and_si128(bytes, low4);
    store(out, ascii(_mm_unpacklo_epi8(hi, lo)));
    store(out + 16, ascii(_mm_unpackhi_epi8(hi, lo)));
}

#endif

}  // namespace detail

// A run of hex digits taken from its first 16 characters on: the bytes its first 8 characters
// spell are known before its length is, and check() then goes over the whole run without
// reading those 16 again. At least 16 characters must be readable from p.
class HexRun {
  public:
    explicit HexRun(const char* p)
        : p_(p)
#ifdef HEXCODEC_SSE2
          ,
          first_(detail::load(p)),
          letters_(detail::is_letter(first_))
#endif
    {
    }

    // The four bytes the first 8 characters spell, the first the high byte. Any value when
    // they are not all hex digits, which check() then tells.
    std::uint32_t first_bytes() const {
#ifdef HEXCODEC_SSE2
        const __m128i values = _mm_add_epi8(_mm_and_si128(first_, _mm_set1_epi8(0x0F)),
                                            _mm_and_si128(letters_, _mm_set1_epi8(9)));
        const __m128i bytes = detail::pair_values(values);
        const auto u =
            static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(bytes, bytes)));
        return (u & 0xFF) << 24 | (u >> 8 & 0xFF) << 16 | (u >> 16 & 0xFF) << 8 | u >> 24;
#else
        std::uint32_t value = 0;
        for (int i = 0; i < 8; ++i) value = value << 4 | (detail::nibble(p_[i]) & 0xF);
        return value;
#endif
    }

    // True when the first `len` characters (an even number) are all hex digits; `sum` is then
    // the sum of the bytes they spell, modulo 256.
    bool check(std::size_t len, unsigned& sum) const {
#ifdef HEXCODEC_SSE2
        detail::DigitSums sums;
        if (len < 16) {
            sums.add(detail::only(detail::load(detail::kKeep + 16 - len), first_));
        } else {
            sums.add(first_, letters_);
            std::size_t i = 16;
            for (; i + 16 <= len; i += 16) sums.add(detail::load(p_ + i));
            if (i < len)
                sums.add(detail::only(detail::load(detail::kKeep + 16 + (len - i)),
                                      detail::load(p_ + len - 16)));
        }
        sum = sums.byte_sum();
        return sums.all_good();
#else
        return detail::check_pairs(p_, len / 2, sum);
#endif
    }

  private:
    const char* p_;
#ifdef HEXCODEC_SSE2
    __m128i first_;
    __m128i letters_;
#endif
};

// True when the 2n characters at p are all hex digits of either case; `sum` is then the sum
// of the n bytes they spell, modulo 256.
inline bool check(const char* p, std::size_t n, unsigned& sum) {
    // A run as long as a block is read from its first block on.
    if (2 * n >= 16) return HexRun(p).check(2 * n, sum);
    return detail::check_pairs(p, n, sum);
}

// Copies n characters that are all hex digits, letters in upper case; returns the end of
// what it wrote.
inline char* copy_upper(const char* p, std::size_t n, char* out) {
#ifdef HEXCODEC_SSE2
    if (n >= 16) {
        for (std::size_t i = 0; i + 16 <= n; i += 16)
            detail::store(out + i, detail::upper16(detail::load(p + i)));
        // A last block that overlaps the one before, ending where the run ends.
        if (n % 16 != 0) detail::store(out + n - 16, detail::upper16(detail::load(p + n - 16)));
        return out + n;
    }
#endif
    for (std::size_t i = 0; i < n; ++i) out[i] = detail::upper(p[i]);
    return out + n;
}

// The same for the digits of `pairs` pairs of bytes, the two bytes of each pair exchanged.
inline char* copy_upper_swapped(const char* p, std::size_t pairs, char* out) {
    const std::size_t n = 4 * pairs;
#ifdef HEXCODEC_SSE2
    if (n >= 16) {
        const auto block = [&](std::size_t i) {
            detail::store(out + i, detail::upper16(detail::swap_pairs16(detail::load(p + i))));
        };
        for (std::size_t i = 0; i + 16 <= n; i += 16) block(i);
        if (n % 16 != 0) block(n - 16);
        return out + n;
    }
#endif
    for (std::size_t i = 0; i < n; i += 4) {
        out[i] = detail::upper(p[i + 2]);
        out[i + 1] = detail::upper(p[i + 3]);
        out[i + 2] = detail::upper(p[i]);
        out[i + 3] = detail::upper(p[i + 1]);
    }
    return out + n;
}

// Writes the four bytes of `value`, the high byte first, as 8 upper-case hex digits.
inline void encode4(std::uint32_t value, char* out) {
#ifdef HEXCODEC_SSE2
    const __m128i v = _mm_cvtsi32_si128(static_cast<int>(value));
    // Nibbles from the highest: 16-bit lanes 1, 0 hold bytes 3..0 once swapped below.
    const __m128i low4 = _mm_set1_epi8(0x0F);
    const __m128i bytes =
        _mm_shufflelo_epi16(_mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)), 0xE1);
    const __m128i digits = _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(bytes, 4), low4),
                                             _mm_and_si128(bytes, low4));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), detail::ascii(digits));
#else
    for (int i = 0; i < 8; ++i) out[i] = kDigits[value >> (28 - 4 * i) & 0xF];
#endif
}

// Reads n bytes from 2n hex digits of either case into `out` and sets `sum` to their sum.
// False when any of the characters is not a hex digit (`out` and `sum` are then unusable).
inline bool decode(const char* p, std::size_t n, std::uint8_t* out, unsigned& sum) {
    unsigned total = 0;
    unsigned flags = 0;
    std::size_t i = 0;
#ifdef HEXCODEC_SSE2
    __m128i bad = _mm_setzero_si128();
    __m128i sums = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_packus_epi16(detail::decode16(detail::load(p + 2 * i), bad),
                                               detail::decode16(detail::load(p + 2 * i + 16), bad));
        detail::store(out + i, bytes);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, _mm_setzero_si128()));
    }
    total +=
        static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    flags |= static_cast<unsigned>(_mm_movemask_epi8(bad));
#endif
    for (; i < n; ++i) {
        const unsigned hi = detail::nibble(p[2 * i]);
        const unsigned lo = detail::nibble(p[2 * i + 1]);
        flags |= (hi | lo) & 0x100;
        const auto v = static_cast<std::uint8_t>(hi << 4 | (lo & 0xF));
        out[i] = v;
        total += v;
    }
    sum = total;
    return flags == 0;
}

// Reads n bytes from 2n upper-case hex digits, such as encode() and the copying passes write;
// anything else gives meaningless bytes.
inline void decode_upper(const char* p, std::size_t n, std::uint8_t* out) {
    std::size_t i = 0;
#ifdef HEXCODEC_SSE2
    for (; i + 16 <= n; i += 16) {
        detail::store(out + i,
                      _mm_packus_epi16(detail::upper_values16(detail::load(p + 2 * i)),
                                       detail::upper_values16(detail::load(p + 2 * i + 16))));
    }
#endif
    for (; i < n; ++i) {
        const auto hi = static_cast<unsigned char>(p[2 * i]);
        const auto lo = static_cast<unsigned char>(p[2 * i + 1]);
        out[i] = static_cast<std::uint8_t>(((hi & 0xF) + 9 * (hi >> 6)) << 4 |
                                           ((lo & 0xF) + 9 * (lo >> 6)));
    }
}

// Writes n bytes as 2n upper-case hex digits; returns the end of what it wrote.
inline char* encode(const std::uint8_t* data, std::size_t n, char* out) {
    std::size_t i = 0;
#ifdef HEXCODEC_SSE2
    for (; i + 16 <= n; i += 16) detail::encode16(detail::load(data + i), out + 2 * i);
#endif
    for (; i < n; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0xF];
    }
    return out + 2 * n;
}

}  // namespace hexcodec

}  // namespace talvane
