#pragma once
// Hexadecimal fields at fixed positions of an S-record line.

#include <array>
#include <cstdint>

namespace talvane {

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

}  // namespace hexfield

}  // namespace talvane
