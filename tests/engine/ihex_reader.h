#pragma once
// An Intel HEX file read back on its own terms, strictly: what a programmer loading it would
// hold. Shared by the engine tests and the fuzz target; nothing of the engine is used.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvane_test {

// The bytes the data records load, in the order of the file: absolute address and value.
using Loads = std::vector<std::pair<std::uint32_t, std::uint8_t>>;

struct IhexRead {
    Loads loads;
    int ends = 0;         // end-of-file records
    std::string problem;  // the first thing that is not as written, and its line; empty: none
};

// Reads data (00), end-of-file (01) and extended segment address (02) records, every line
// ending in `line_end`, every digit upper case, every count and checksum right. Stops at
// the first problem.
IhexRead read_ihex(std::string_view text, std::string_view line_end);

}  // namespace talvane_test
