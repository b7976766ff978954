#pragma once
// An Intel HEX file read back on its own terms, to check the engine's image against: what a
// programmer loading it would hold. Nothing of the engine is used.

#include <cstdint>
#include <map>
#include <string_view>

namespace talvane_test {

struct HexImage {
    std::map<std::uint32_t, std::uint8_t> bytes;  // filled addresses only
    std::uint64_t overlaps = 0;                   // addresses written more than once
    bool well_formed = true;
};

// Reads data (00), end of file (01) and extended segment address (02) records.
HexImage read_hex_image(std::string_view text);

// The sum and CRC-32 of the first `size` bytes, blank addresses FF; CRC bit by bit.
std::uint32_t image_sum(const HexImage& image, std::uint32_t size);
std::uint32_t image_crc32(const HexImage& image, std::uint32_t size);

}  // namespace talvane_test
