/*
 * Keeps image bytes beside per-address marks; each placement writes bytes then marks them, and
 * find scans the marks for the next filled or blank address.
 */
#include "engine/rom_image.h"

#include <cstring>

RomImage::RomImage() : bytes_(kSize, kBlank), marks_(kSize, 0) {}

void RomImage::mark(std::uint32_t at, std::size_t n) {
    std::uint8_t* m = marks_.data() + at;
    std::uint32_t again = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Only a 1 turning to 2 counts, so each address adds one overlap at most, however often
        // rewritten.
        again += m[i] == 1;
        m[i] = m[i] == 0 ? 1 : 2;
    }
    overlaps_ += again;
}

void RomImage::place(std::uint32_t at, const std::uint8_t* data, std::size_t n) {
    std::memcpy(bytes_.data() + at, data, n);
    mark(at, n);
}

void RomImage::place_swapped(std::uint32_t at, const std::uint8_t* data, std::size_t pairs) {
    std::uint8_t* b = bytes_.data() + at;
    for (std::size_t k = 0; k < pairs; ++k) {
        // Source bytes 12 34 land as 34 12.
        b[2 * k] = data[2 * k + 1];
        b[2 * k + 1] = data[2 * k];
    }
    mark(at, 2 * pairs);
}

std::uint32_t RomImage::find(std::uint32_t at, bool filled) const {
    const std::uint8_t* m = marks_.data();
    // Eight marks at a time while none of them can be the one sought.
    constexpr std::uint64_t kLow = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    while (at % 8 != 0 && at < kSize && (m[at] != 0) != filled) ++at;
    for (; at + 8 <= kSize; at += 8) {
        std::uint64_t w;
        std::memcpy(&w, m + at, 8);
        // Marks are 0, 1 or 2: a zero byte shows in (w - kLow) & ~w & kHigh.
        const bool any_zero = ((w - kLow) & ~w & kHigh) != 0;
        // Seeking filled, any nonzero word holds a mark; seeking blank, any zero byte; the last
        // loop pins its exact index.
        if (filled ? w != 0 : any_zero) break;
    }
    while (at < kSize && (m[at] != 0) != filled) ++at;
    return at;
}
