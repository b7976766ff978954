#pragma once
// The two conversions, below the run: each reads a source's records and hands its data
// records to an Intel HEX writer. What the run gives a mode and gets back is RecordPath.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ihex/ihex_writer.h"
#include "engine/srec/line_reader.h"

namespace talvane {

struct RecordPath {
    LineReader& in;           // the source's lines
    IhexWriter& out;          // where the records go
    std::string_view source;  // the source as a 304 or 307 report names it
    // Kept up to date as the lines are read, whatever ends the loop.
    std::int32_t& lines;          // source lines handled
    std::uint16_t& record_types;  // bit n: an Sn record was read
    std::string& line_start;      // 307: the line's first characters (at most 16)
    int& error_number;            // 304: the system's errno for the read, 0 unknown
};

// A mode: its start banner, and its line loop, which reads the source to the end and writes
// the records; a fault is reported with error() (engine/abort.h).
struct ConversionMode {
    const char* banner;
    void (*lines)(RecordPath& path);
};

extern const ConversionMode kMode8;
extern const ConversionMode kMode16;

}  // namespace talvane
