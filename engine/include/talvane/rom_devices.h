#pragma once
// ROM devices by name: the common parallel EPROM, EEPROM and flash parts up to 1 MiB, by their
// generic number ("27C256"), with or without a maker's prefix or suffix ("M27C256B").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvane {

struct RomDevice {
    std::string_view name;   // the generic number
    std::uint32_t size = 0;  // bytes
    bool wide = false;       // a 16-bit part
};

// The part `text` names, case-insensitive: a generic number with letters before it and
// anything but a digit after it; nullptr when none.
const RomDevice* find_rom_device(std::string_view text);

// The known parts nearest to an unknown name, nearest first, at most `most`.
std::vector<const RomDevice*> closest_rom_devices(std::string_view text, std::size_t most = 3);

// The 8-bit part of exactly `size` bytes that the report names; nullptr when none.
const RomDevice* rom_device_of_size(std::uint32_t size);

// A ROM size as --rom-size takes it: a size ("64K", "0x10000") or a device's name. `device` is
// the part it names, nullptr for a size.
struct RomSizeChoice {
    std::uint32_t size = 0;
    const RomDevice* device = nullptr;
};
std::optional<RomSizeChoice> parse_rom_size_or_device(std::string_view text);

// Why `text` is no size and no known part, naming the nearest parts: "unknown ROM size or
// device 27C257 (nearest: 27C256, 27C257)".
std::string rom_size_refusal(std::string_view text);

}  // namespace talvane
