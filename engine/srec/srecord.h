#pragma once
// The fields of one S-record line, read at their fixed positions.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talvane {

// "S", type, count LL and 2 * LL characters of fields: the longest record has LL = 0xFF.
inline constexpr std::size_t kMaxRecordChars = 4 + 2 * 0xFF;

struct SRecord {
    std::uint16_t address = 0;  // bits 0 to 15
    std::uint8_t count = 0;     // byte count LL
    std::uint8_t page = 0;      // bits 16 to 23 of an S2 or S8 address; 0 for S0, S1, S9
    int type = 0;
    int length = 0;            // number of data bytes
    const char* digits = "";   // the data: 2 * length hex digits, in the line or in `text`
    unsigned data_sum = 0;     // sum of the data bytes, modulo 256
    unsigned checksum = 0;     // as read from the line
    unsigned expected = 0;     // ones' complement of the byte sum
    char text[2 * 0xFF] = {};  // the data's digits when the line's are not plain ones
};

// Types 2 and 8 carry a page byte before the address.
inline bool has_page(int type) {
    return type == 2 || type == 8;
}

// Reads a record of the given type. False when the line is malformed: shorter than its
// fields, a field without a hex digit, a byte count too small for address and checksum, or
// anything but blanks (space, tab) after the checksum. The record refers to the line.
bool read_srecord(std::string_view line, int type, SRecord& r);

// Reads the record at the start of `text` when it is a plain one: "S" and a type digit, every
// field two or four hex digits, a line end (CR or LF) right after the checksum. Returns the
// length of its line without the line end, or 0 when the record is not plain; its line then
// needs reading as a line (read_srecord gives the same record for a plain one).
std::size_t read_plain_srecord(std::string_view text, SRecord& r);

}  // namespace talvane
