#pragma once
// The line loop both modes share: counts lines, rejects lines that are not S-records, takes
// records from the reader and hands each to the mode. A template, so that each mode's record
// handling is called directly and can be inlined into the loop.

#include <concepts>
#include <cstdint>
#include <string_view>

#include "engine/abort.h"
#include "engine/hex/digit_pass.h"
#include "engine/modes/modes.h"
#include "engine/srec/record_reader.h"
#include "engine/srec/record_run.h"
#include "engine/srec/srecord.h"

namespace talvane {

// What the loop asks of a mode.
template <class Mode>
concept RecordMode = requires(Mode& mode, const RunRule& rule, std::string_view line, char type) {
    // The order its data digits go out in.
    { Mode::kOrder } -> std::convertible_to<hexcodec::Order>;
    // Where each record is read.
    { mode.record() } -> std::same_as<SRecord&>;
    // The records that convert alone in its state, and what taking some does to it.
    { mode.run_rule() } -> std::same_as<RunRule>;
    mode.took_run(rule);
    // Checks and writes the record read from `line`.
    mode.scodeanal(0, line);
    // Reports 308 for a record of another type, in its wording.
    mode.unsupported(type);
};

template <RecordMode Mode>
void read_lines(RecordPath& path, Mode& mode) {
    RecordReader in(path.in, Mode::kOrder);
    IhexWriter& out = path.out;
    SRecord& rec = mode.record();
    std::int32_t& count = path.lines;
    std::string_view line;
    for (;;) {
        // Records that convert alone go straight to their lines, many in a row.
        if (char* lines = out.room(); lines != nullptr) {
            if (const RunRule rule = mode.run_rule(); rule.s1 || rule.s2) {
                const RunTaken t = in.take_run(lines, out.line_limit(), rule);
                if (t.lines > 0) {
                    count += t.lines;
                    path.record_types |= t.types;
                    out.commit(t.out);
                    mode.took_run(rule);
                    continue;
                }
            }
        }
        switch (in.next(rec, line)) {
            case RecordReader::Next::record:
                ++count;
                path.record_types |= static_cast<std::uint16_t>(1u << rec.type);
                mode.scodeanal(rec.type, line);
                break;
            case RecordReader::Next::not_record:
                ++count;
                path.line_start = line.substr(0, 16);
                error(ErrCode::format, path.source);
            case RecordReader::Next::unsupported:
                mode.unsupported(static_cast<char>(rec.type));
            case RecordReader::Next::end:
                if (in.failed()) {
                    path.error_number = in.error_number();
                    error(ErrCode::read, path.source);
                }
                return;
        }
    }
}

}  // namespace talvane
