#include "engine/image/rom_image.h"

#include <algorithm>
#include <bit>

#include "engine/image/rom_region.h"

namespace {

constexpr std::size_t kBits = RomImage::kSize / 8;
constexpr std::size_t kRegion = RomImage::kSize + 2 * kBits;

}  // namespace

void RomImage::Release::operator()(std::uint8_t* region) const {
    release_region(region, kRegion);
}

RomImage::RomImage()
    : region_(zeroed_region(kRegion)),
      inverted_(region_.get()),
      written_(reinterpret_cast<std::uint64_t*>(region_.get() + kSize)),
      again_(reinterpret_cast<std::uint64_t*>(region_.get() + kSize + kBits)) {}

void RomImage::mark(std::uint32_t at, std::size_t n) {
    const std::uint32_t end = at + static_cast<std::uint32_t>(n);
    while (at < end) {
        const std::uint32_t word = at / 64;
        const std::uint32_t bits = std::min<std::uint32_t>(64 - at % 64, end - at);
        const std::uint64_t mask = (bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1)
                                   << (at % 64);
        const std::uint64_t already = written_[word] & mask;
        if (already != 0) {
            overlaps_ += static_cast<std::uint64_t>(std::popcount(already & ~again_[word]));
            again_[word] |= already;
        }
        written_[word] |= mask;
        at += bits;
    }
}

void RomImage::place_byte(std::uint32_t at, std::uint8_t value) {
    place(at, &value, 1);
}

void RomImage::place(std::uint32_t at, const std::uint8_t* data, std::size_t n) {
    std::uint8_t* b = inverted_ + at;
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(~data[i]);
    mark(at, n);
}

void RomImage::place_swapped(std::uint32_t at, const std::uint8_t* data, std::size_t pairs) {
    std::uint8_t* b = inverted_ + at;
    for (std::size_t k = 0; k < pairs; ++k) {
        b[2 * k] = static_cast<std::uint8_t>(~data[2 * k + 1]);
        b[2 * k + 1] = static_cast<std::uint8_t>(~data[2 * k]);
    }
    mark(at, 2 * pairs);
}

void RomImage::copy(std::uint32_t at, std::size_t n, std::uint8_t* out) const {
    const std::uint8_t* b = inverted_ + at;
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(~b[i]);
}

std::uint32_t RomImage::find(std::uint32_t at, bool filled) const {
    while (at < kSize) {
        const std::uint64_t w = filled ? written_[at / 64] : ~written_[at / 64];
        const std::uint64_t rest = w >> (at % 64);
        if (rest != 0)
            return std::min(kSize, at + static_cast<std::uint32_t>(std::countr_zero(rest)));
        at = (at / 64 + 1) * 64;
    }
    return kSize;
}
