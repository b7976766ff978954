/*
 * Holds the fallback behind parse2 and parse4, reached when any character of their field is not a
 * hex digit.
 */
#include "engine/hex/hex_field.h"

namespace talvane {

namespace hexfield {

namespace {
bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
}  // namespace

int parse_slow(const char* p, int width) {
    int i = 0;
    while (i < width && is_space(p[i])) ++i;
    int value = -1;
    for (; i < width; ++i) {
        const std::uint8_t d = kValue[static_cast<unsigned char>(p[i])];
        if (d & kNotHex) break;
        // Starts from 0 at the first digit, so "A3" gives 10, then 163.
        value = (value < 0 ? 0 : value << 4) | d;
    }
    return value;
}

}  // namespace hexfield

}  // namespace talvane
