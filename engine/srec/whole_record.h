#pragma once
// A record read and copied in one pass: a plain S1 or S2 record whose checksum is right, its
// digits checked, summed and copied, letters in upper case, to where an Intel HEX data line
// takes them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/hex/digit_pass.h"
#include "engine/hex/hex_field.h"

namespace talvane {

struct WholeRecord {
    int type = 0;               // 1 or 2
    std::uint32_t page = 0;     // 0 for S1
    std::uint32_t address = 0;  // bits 0 to 15
    std::uint32_t length = 0;   // data bytes
    unsigned data_sum = 0;      // of the data bytes, modulo 256
    const char* digits = "";    // the data in the line
};

// The passes a mode reads whole records with: [0] for S1, [1] for S2.
struct WholePasses {
    hexcodec::DigitPass pass[2];
    explicit WholePasses(hexcodec::Order order)
        : pass{hexcodec::digit_pass(order, true), hexcodec::digit_pass(order, false)} {}
};

// Reads the record at the start of `text` when it is a plain S1 or S2 record (every field two
// or four hex digits, a line end right after the checksum) whose checksum is right, and
// copies it to `line` + 1 so that its data's digits stand from `line` + 9, the four
// characters before them its address. Returns the length of its line without the line end,
// or 0 for any other line. kPassSlack characters past the end of `text` must be readable,
// and as many past the copy writable.
inline std::size_t read_whole_record(std::string_view text, WholeRecord& w, char* line,
                                     const WholePasses& passes) {
    if (text.size() < 4 || text[0] != 'S' || (text[1] != '1' && text[1] != '2')) return 0;
    const char* p = text.data();
    const bool paged = text[1] == '2';
    const std::uint8_t hi = hexfield::kValue[static_cast<unsigned char>(p[2])];
    const std::uint8_t lo = hexfield::kValue[static_cast<unsigned char>(p[3])];
    const unsigned ll = static_cast<unsigned>(hi << 4 | lo);
    // Page, address and checksum take 4 bytes or 3; a count not read is 0x80 or more.
    const unsigned head = paged ? 4 : 3;
    const std::size_t fields_end = 4 + 2 * std::size_t{ll};
    if (((hi | lo) & hexfield::kNotHex) != 0 || ll < head || text.size() <= fields_end) return 0;
    if (p[fields_end] != '\n' && p[fields_end] != '\r') return 0;
    // The 8 characters before the data: the count and the address, after "S1" or from S2's.
    const char* start = paged ? p + 2 : p;
    hexcodec::PassResult r;
    if (!passes.pass[paged](start, static_cast<std::size_t>(p + fields_end - start), line + 1, r) ||
        r.sum != 0xFF)
        return 0;
    const std::uint8_t c1 = hexfield::kValue[static_cast<unsigned char>(p[fields_end - 2])];
    const std::uint8_t c2 = hexfield::kValue[static_cast<unsigned char>(p[fields_end - 1])];
    const unsigned check = static_cast<unsigned>(c1 << 4 | c2);
    w.type = paged ? 2 : 1;
    w.page = paged ? r.head >> 8 & 0xFF : 0;
    w.address = (r.head >> 8 & 0xFF00) | r.head >> 24;
    w.length = ll - head;
    w.data_sum = (0xFF - ll - w.page - (w.address >> 8) - (w.address & 0xFF) - check) & 0xFF;
    w.digits = start + 8;
    return fields_end;
}

}  // namespace talvane
