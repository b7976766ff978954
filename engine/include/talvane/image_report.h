#pragma once
// What went into the ROM: filled ranges, the device size, its checksums, the report text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "talvane/rom_devices.h"
#include "talvane/rom_image.h"

namespace talvane {

struct AddressRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;  // inclusive
    std::uint32_t bytes() const { return last - first + 1; }
};

// Maximal runs of filled addresses, in address order.
std::vector<AddressRange> filled_ranges(const RomImage& image);

inline constexpr std::uint32_t kMinRomSize = 0x400;            // 1K
inline constexpr std::uint32_t kMaxRomSize = RomImage::kSize;  // 1M
// The smallest power of two from 1K that holds every filled address.
std::uint32_t default_rom_size(const std::vector<AddressRange>& ranges);
// A ROM size a job may name: a power of two from 1K to 1M.
bool valid_rom_size(std::uint32_t size);
// A power of two from 1K to 1M, spelt "64K", "1M", "65536" or "0x10000"; nothing else.
std::optional<std::uint32_t> parse_rom_size(std::string_view text);
std::string rom_size_name(std::uint32_t size);
// The same for a chip of a pair, which may be half of 1K: "512 bytes".
std::string chip_size_name(std::uint32_t size);

struct RomChecksums {
    std::uint32_t sum = 0;    // every byte of the device added up, blank bytes FF
    std::uint32_t crc32 = 0;  // CRC-32 of the same bytes
};
RomChecksums rom_checksums(const RomImage& image, std::uint32_t rom_size);

// The device as a whole, and as the two 8-bit ROMs of a 16-bit pair: its even-address and
// its odd-address bytes, half the size each.
struct RomSums {
    RomChecksums whole;
    RomChecksums even;
    RomChecksums odd;
};
RomSums rom_sums(const RomImage& image, std::uint32_t rom_size);
// The same from the image's filled ranges, as filled_ranges() gives them.
RomSums rom_sums(const RomImage& image, const std::vector<AddressRange>& ranges,
                 std::uint32_t rom_size);

// A run whose image does not fit a ROM of this size fails with ErrCode::rom_size and this
// detail ("1K: IMAGE ENDS AT 000503"); none when it fits.
std::optional<std::string> rom_size_detail(const RomImage& image, std::uint32_t rom_size);
// The same as the whole message.
std::optional<std::string> rom_size_error(const RomImage& image, std::uint32_t rom_size);

// Every figure of the report, for a device of rom_size bytes; `ranges` as filled_ranges() gives
// them.
struct ImageFigures {
    std::vector<AddressRange> ranges;
    std::uint64_t filled = 0;  // bytes in the ranges
    std::uint32_t rom_size = 0;
    bool smallest_rom = false;          // rom_size is default_rom_size(), not a size the user named
    const RomDevice* device = nullptr;  // the part the user named: the ROM, or each of a pair
    bool pair = false;                  // the user named one chip of a pair: half the ROM
    bool swapped = false;               // 16BIT: the two bytes of every word exchanged
    // The files each chip of the pair was written to; empty: none.
    std::string even_file;
    std::string odd_file;
    RomSums sums;
    std::uint64_t overlaps = 0;  // addresses written more than once
    bool end_record = false;     // the source had an S8 or S9 record
    // The filled addresses above the device, first to last, and how many are filled.
    std::optional<AddressRange> above;
    std::uint32_t above_filled = 0;
};
ImageFigures image_figures(const RomImage& image, std::vector<AddressRange> ranges,
                           std::uint32_t rom_size);

// Where a chip of a 16-bit pair sits on a big-endian board (68000): its data lines and the
// socket's marks, "D8–D15, EVEN/U" for the even bytes of an 8BIT image.
std::string_view chip_socket(bool odd_bytes, bool swapped);

// The report: ranges with their byte counts, the device size (and the part: named, or the
// smallest that holds the file), the checksums of the device and of its even and odd bytes
// with the socket of each, and a line for each fault: filled addresses above the device,
// records that overlapped, no end record. Lines end in "\n".
std::string image_report(const ImageFigures& figures);
std::string image_report(const RomImage& image, const std::vector<AddressRange>& ranges,
                         std::uint32_t rom_size);

}  // namespace talvane
