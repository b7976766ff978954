#pragma once
// Builds S-record and Intel HEX lines from their fields, with their checksums. Plain C++:
// the engine tests and the window tests share it.

#include <cstdint>
#include <string>
#include <vector>

namespace talvane_test {

using Bytes = std::vector<std::uint8_t>;

// An S-record line; types 2 and 8 take a 24-bit address, the others a 16-bit one.
std::string srec(int type, std::uint32_t address, const Bytes& data = {});
// An S-record line with a checksum that does not match.
std::string srec_bad_sum(int type, std::uint32_t address, const Bytes& data = {});

// An Intel HEX data record.
std::string ihex(std::uint32_t address, const Bytes& data);
// The extended segment address record of a page.
std::string seg(std::uint32_t page);
inline const std::string eof = ":00000001FF";

// n bytes counting up from `first`.
Bytes seq(int n, std::uint8_t first = 1);
// The bytes of each pair swapped; an odd last byte becomes 00 followed by itself.
Bytes swapped(const Bytes& data);
// The line with its hex digits in lower case; the leading "S" stays.
std::string lower(std::string line);
// n S1 records of 16 bytes each, a line each, addresses going round the first 64 KiB.
std::string many_records(int n, std::uint8_t first = 1);
// Each line followed by "\n".
std::string lines_text(const std::vector<std::string>& lines);
// Part of a byte vector.
Bytes slice(const Bytes& data, std::size_t from, std::size_t count);

}  // namespace talvane_test
