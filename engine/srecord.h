#pragma once
// The fields of one S-record line, read at their fixed positions.

#include <cstddef>
#include <cstdint>
#include <string_view>

// Bits 16 to 23 of an S2 address are its page; pages 0 to 15 map onto Intel HEX segments.
inline constexpr std::uint32_t kPageEnd = 0x10000;
inline constexpr std::uint32_t kLastPage = 15;

// "S", type, count LL and 2 * LL characters of fields: the longest record has LL = 0xFF.
inline constexpr std::size_t kMaxRecordChars = 4 + 2 * 0xFF;

struct SRecord {
    std::uint16_t address = 0;  // bits 0 to 15
    std::uint8_t count = 0;     // byte count LL
    std::uint8_t page = 0;      // bits 16 to 23; 0 for S0, S1, S9
    std::uint8_t data[255] = {};
    int type = 0;
    int length = 0;         // number of data bytes
    unsigned checksum = 0;  // as read from the line
    unsigned expected = 0;  // ones' complement of the byte sum
};

// Types 2 and 8 carry a page byte before the address.
inline bool has_page(int type) {
    return type == 2 || type == 8;
}

// Reads a record of the given type. False when the line is malformed: shorter than its
// fields, a field without a hex digit, a byte count too small for address and checksum, or
// anything but blanks (space, tab) after the checksum.
bool read_srecord(std::string_view line, int type, SRecord& r);
