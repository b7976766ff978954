#pragma once
// Hexadecimal fields at fixed positions of an S-record line.

#include <array>
#include <cstdint>

namespace hexfield {

inline constexpr std::uint8_t kNotHex = 0x80;

inline constexpr std::array<std::uint8_t, 256> kValue = [] {
    std::array<std::uint8_t, 256> t{};
    t.fill(kNotHex);
    for (int c = 0; c < 10; ++c) t['0' + c] = static_cast<std::uint8_t>(c);
    for (int c = 0; c < 6; ++c) {
        t['A' + c] = static_cast<std::uint8_t>(10 + c);
        t['a' + c] = static_cast<std::uint8_t>(10 + c);
    }
    return t;
}();

// Reads a field of `width` characters as formatted input reads a hex number: leading
// white space skipped, digits of either case, stops at the first non-digit. Returns -1
// when the field holds no digit at all.
int parse_slow(const char* p, int width);

inline int parse2(const char* p) {
    const std::uint8_t hi = kValue[static_cast<unsigned char>(p[0])];
    const std::uint8_t lo = kValue[static_cast<unsigned char>(p[1])];
    if ((hi | lo) & kNotHex) return parse_slow(p, 2);
    return hi << 4 | lo;
}

inline int parse4(const char* p) {
    const std::uint8_t d0 = kValue[static_cast<unsigned char>(p[0])];
    const std::uint8_t d1 = kValue[static_cast<unsigned char>(p[1])];
    const std::uint8_t d2 = kValue[static_cast<unsigned char>(p[2])];
    const std::uint8_t d3 = kValue[static_cast<unsigned char>(p[3])];
    if ((d0 | d1 | d2 | d3) & kNotHex) return parse_slow(p, 4);
    return d0 << 12 | d1 << 8 | d2 << 4 | d3;
}

// Value of one hex digit, with kNotHex set when it is none: the same digits as kValue,
// computed rather than looked up so that loops over many digits vectorise.
inline std::uint8_t nibble(char c) {
    const auto u = static_cast<std::uint8_t>(c);
    const bool digit = static_cast<std::uint8_t>(u - '0') < 10;
    const bool letter = static_cast<std::uint8_t>((u | 0x20) - 'a') < 6;  // either case
    // A letter has bit 6 set and its low bits count from 1: 'A' is 1 + 9.
    const auto value = static_cast<std::uint8_t>((u & 0xF) + 9 * (u >> 6));
    return (digit || letter) ? value : static_cast<std::uint8_t>(value | kNotHex);
}

// Reads `n` bytes written as two hex digits each into `out` and sets `sum` to their sum.
// False when any character is not a hex digit: the caller then reads field by field.
inline bool parse_bytes(const char* p, int n, std::uint8_t* out, unsigned& sum) {
    std::uint8_t flags = 0;
    std::uint16_t total = 0;  // at most 255 * 255
    for (int i = 0; i < n; ++i) {
        const std::uint8_t hi = nibble(p[2 * i]);
        const std::uint8_t lo = nibble(p[2 * i + 1]);
        flags |= hi | lo;
        const auto v = static_cast<std::uint8_t>(hi << 4 | lo);
        out[i] = v;
        total = static_cast<std::uint16_t>(total + v);
    }
    sum = total;
    return (flags & kNotHex) == 0;
}

}  // namespace hexfield
