#pragma once
// The image an Intel HEX file loads (read_ihex), to check the engine's image against.

#include <cstdint>
#include <map>
#include <string_view>

namespace talvane_test {

struct HexImage {
    std::map<std::uint32_t, std::uint8_t> bytes;  // filled addresses only
    std::uint64_t overlaps = 0;                   // addresses written more than once
    bool end_record = false;                      // an end-of-file record was read
    bool well_formed = true;
};

// The destination as the platform writes it, its lines ending in CR LF on Windows.
HexImage read_hex_image(std::string_view text);

// Which bytes of a device: all, or those at even or odd addresses (one ROM of a pair).
enum class Lane { all, even, odd };

// The sum and CRC-32 of the first `size` bytes, or of their even or odd ones, blank
// addresses FF; CRC bit by bit.
std::uint32_t image_sum(const HexImage& image, std::uint32_t size, Lane lane = Lane::all);
std::uint32_t image_crc32(const HexImage& image, std::uint32_t size, Lane lane = Lane::all);

}  // namespace talvane_test
