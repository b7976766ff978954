#pragma once
// Runs of bytes written as two hex digits each, decoded and encoded 16 characters at a time
// (SSE2, part of every x86-64) with the same arithmetic in plain C++ for the rest.

#include <cstddef>
#include <cstdint>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define HEXCODEC_SSE2 1
#endif

namespace hexcodec {

namespace detail {

// Value of one hex digit, or a value above 15 when it is none.
inline unsigned nibble(char c) {
    const auto u = static_cast<unsigned char>(c);
    const bool digit = static_cast<unsigned char>(u - '0') < 10;
    const bool letter = static_cast<unsigned char>((u | 0x20) - 'a') < 6;
    return (digit || letter) ? (u & 0xF) + 9 * (u >> 6) : 0x100;
}

inline constexpr char kDigits[] = "0123456789ABCDEF";

#ifdef HEXCODEC_SSE2

// 16 hex digits to 8 byte values, one in the low half of each 16-bit lane; `bad` collects
// a set bit for every character that is not a digit.
inline __m128i decode16(const char* p, __m128i& bad) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
    const __m128i lower = _mm_or_si128(c, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
    bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_or_si128(digit, letter), _mm_set1_epi8(-1)));
    const __m128i value = _mm_add_epi8(_mm_and_si128(c, _mm_set1_epi8(0x0F)),
                                       _mm_and_si128(letter, _mm_set1_epi8(9)));
    // Each lane holds the high digit's value in its low byte, the low digit's in its high.
    const __m128i high = _mm_slli_epi16(_mm_and_si128(value, _mm_set1_epi16(0x00FF)), 4);
    return _mm_or_si128(high, _mm_srli_epi16(value, 8));
}

// 16 bytes to 32 upper-case hex digits.
inline void encode16(__m128i bytes, char* out) {
    const __m128i low4 = _mm_set1_epi8(0x0F);
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(bytes, 4), low4);
    const __m128i lo = _mm_and_si128(bytes, low4);
    const auto ascii = [](__m128i v) {
        const __m128i letters =
            _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
        return _mm_add_epi8(_mm_add_epi8(v, _mm_set1_epi8('0')), letters);
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), ascii(_mm_unpacklo_epi8(hi, lo)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), ascii(_mm_unpackhi_epi8(hi, lo)));
}

inline unsigned byte_sum(__m128i bytes) {
    const __m128i s = _mm_sad_epu8(bytes, _mm_setzero_si128());
    return static_cast<unsigned>(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
}

inline __m128i load16(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i swap_pairs(__m128i v) {
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

#endif

// Decodes whole blocks of 16 bytes from the start; returns how many bytes it decoded.
inline std::size_t decode_blocks_sse2(const char* p, std::size_t n, std::uint8_t* out,
                                      unsigned& sum, unsigned& flags) {
    std::size_t i = 0;
#ifdef HEXCODEC_SSE2
    __m128i bad = _mm_setzero_si128();
    __m128i sums = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes =
            _mm_packus_epi16(decode16(p + 2 * i, bad), decode16(p + 2 * i + 16, bad));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, _mm_setzero_si128()));
    }
    sum +=
        static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    flags |= static_cast<unsigned>(_mm_movemask_epi8(bad));
#else
    (void)p, (void)n, (void)out, (void)sum, (void)flags;
#endif
    return i;
}

}  // namespace detail

// Reads n bytes from 2n hex digits of either case into `out` and sets `sum` to their sum.
// False when any of the characters is not a hex digit (`out` and `sum` are then unusable).
inline bool decode(const char* p, std::size_t n, std::uint8_t* out, unsigned& sum) {
    unsigned total = 0;
    unsigned flags = 0;
    std::size_t i = detail::decode_blocks_sse2(p, n, out, total, flags);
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

// Writes n bytes as 2n upper-case hex digits; returns the end of what it wrote and adds the
// bytes to `sum`. `out` must have room for 2n characters.
inline char* encode(const std::uint8_t* data, std::size_t n, char* out, unsigned& sum) {
    std::size_t i = 0;
#ifdef HEXCODEC_SSE2
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = detail::load16(data + i);
        detail::encode16(bytes, out + 2 * i);
        sum += detail::byte_sum(bytes);
    }
#endif
    for (; i < n; ++i) {
        out[2 * i] = detail::kDigits[data[i] >> 4];
        out[2 * i + 1] = detail::kDigits[data[i] & 0xF];
        sum += data[i];
    }
    return out + 2 * n;
}

// The same for `pairs` pairs of bytes, the two bytes of each pair exchanged.
inline char* encode_swapped(const std::uint8_t* data, std::size_t pairs, char* out, unsigned& sum) {
    std::size_t k = 0;
#ifdef HEXCODEC_SSE2
    for (; k + 8 <= pairs; k += 8) {
        const __m128i bytes = detail::swap_pairs(detail::load16(data + 2 * k));
        detail::encode16(bytes, out + 4 * k);
        sum += detail::byte_sum(bytes);
    }
#endif
    for (; k < pairs; ++k) {
        const std::uint8_t first = data[2 * k + 1];
        const std::uint8_t second = data[2 * k];
        out[4 * k] = detail::kDigits[first >> 4];
        out[4 * k + 1] = detail::kDigits[first & 0xF];
        out[4 * k + 2] = detail::kDigits[second >> 4];
        out[4 * k + 3] = detail::kDigits[second & 0xF];
        sum += first + second;
    }
    return out + 4 * pairs;
}

}  // namespace hexcodec
