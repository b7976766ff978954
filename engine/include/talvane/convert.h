#pragma once
// The engine's call: a conversion job in, the run's outcome out.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "talvane/error_table.h"
#include "talvane/rom_image.h"

namespace talvane {

enum class ConvertMode { bit8, bit16 };

class RunSignals;  // front_end.h

// Filled by name, each field left out keeping its default:
//   convert({.source = "in.mot", .destination = "out.HEX", .mode = ConvertMode::bit16});
struct ConvertJob {
    std::string source = {};
    // Where the Intel HEX goes; none: the run converts and checks but writes no file.
    std::optional<std::string> destination = {};
    ConvertMode mode = ConvertMode::bit8;
    bool collect_image = false;  // keep the image the output places
    // Where the log goes; nullptr: nowhere. Standard output gives way to standard error while
    // it is the destination (text_stream() in front_end.h).
    std::FILE* log = nullptr;
    // The ROM the image must fit (bytes), a power of two from 1K to 1M (else the run fails at
    // once, ErrCode::rom_size_invalid): a run that fills an address beyond it fails at its end
    // (ErrCode::rom_size), keeping its image with collect_image. 0: any size.
    std::uint32_t rom_size = 0;
    // A new file, too, survives a power cut once the run ends (a replaced file always does):
    // its data are synced before it takes its name, and its folder after.
    bool sync = false;
    // What a signal handler of the program needs to leave the destination as it was
    // (front_end.h); nullptr: the program handles no signals for the run.
    RunSignals* run_signals = nullptr;
};

// Whether a source with these record types (bit n: Sn) had an end record (S8, S9), a data
// record (S1, S2).
constexpr bool has_end_record(std::uint16_t types) {
    return (types & (1u << 8 | 1u << 9)) != 0;
}
constexpr bool has_data_record(std::uint16_t types) {
    return (types & (1u << 1 | 1u << 2)) != 0;
}

struct ConvertOutcome {
    std::int32_t lines = 0;         // source lines handled
    bool lines_counted = false;     // false when the run ended before its line loop (302, 303)
    ErrCode code = ErrCode::none;   // what ended the run
    Level level = Level::none;      // how far a failed run went
    std::string message;            // the run's first error; empty when it succeeded
    std::string detail;             // what the message names in parentheses
    std::optional<RomImage> image;  // when asked for, after a successful run or one that
                                    // failed only because the image passes rom_size
    // What the messages leave out, for a front end to explain them.
    int error_number = 0;            // 302, 304: the system's errno for the source; 303: for the
                                     // destination; 0 unknown
    std::string line_start;          // 307: the first characters (at most 16) of the line
    std::uint16_t record_types = 0;  // bit n: the source had an Sn record

    bool had_end_record() const { return has_end_record(record_types); }
    bool had_data_record() const { return has_data_record(record_types); }

    bool succeeded() const { return code == ErrCode::none; }
};

// One whole run; never throws. Runs on different jobs may go at once on several threads.
ConvertOutcome convert(const ConvertJob& job);

}  // namespace talvane
