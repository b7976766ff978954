#pragma once
// The line loop both modes share: counts lines, rejects lines that are not S-records, reads
// each record and hands it to the mode. A template, so that each mode's record handling is
// called directly and can be inlined into the loop.

#include <cstdint>
#include <string_view>

#include "engine/abort.h"
#include "engine/run.h"
#include "engine/srec/line_reader.h"
#include "engine/srec/record_run.h"
#include "engine/srec/srecord.h"
#include "engine/srec/whole_record.h"

namespace talvane {

// 307 for a line that is no S-record; the outcome keeps the line's start.
[[noreturn]] inline void bad_line(RunContext& run, std::string_view line) {
    run.outcome.line_start = line.substr(0, 16);
    error(ErrCode::format, run.m_fname);
}

// Mode provides kOrder, the order its data digits go out in; run_rule(), the records that
// convert alone in its state, and took_run(rule, lines, taken), what taking some that
// wrote `lines` does to it (see record_run.h); whole(w, line), which writes a
// whole record copied to `line` as one data line when its state allows that alone and returns
// true, else leaves everything as it was; record(), where each record is read; scodeanal(type,
// line), which checks and writes the record read from `line`; unsupported(type), which reports
// 308 in its wording.
template <class Mode>
void read_lines(RunContext& run, Mode& mode) {
    LineReader& in = run.reader;
    SRecord& rec = mode.record();
    std::int32_t& count = run.outcome.lines;
    std::string_view line;
    const WholePasses passes(Mode::kOrder);
    const RecordRun take_run = record_run(Mode::kOrder);
    WholeRecord whole;
    for (;;) {
        // Plain records are read where they stand, their length taken from their count; most
        // are copied to their output line in the same pass, many in a row.
        const std::string_view rest = in.ahead();
        if (char* out = run.writer.room(); out != nullptr) {
            if (RunRule rule = mode.run_rule(); rule.s1 || rule.s2) {
                if (run.outcome.image) rule.image = run.outcome.image->values(rule.page * kPageEnd);
                const RunTaken t =
                    take_run(rest.data(), rest.size(), out, run.writer.line_limit(), rule);
                if (t.lines > 0) {
                    in.skip(t.chars);
                    count += t.lines;
                    run.outcome.record_types |= t.types;
                    run.writer.commit(t.out);
                    mode.took_run(rule, out, t);
                    continue;
                }
            }
            const std::size_t n = read_whole_record(rest, whole, out, passes);
            if (n > 0 && mode.whole(whole, out)) {
                in.take_line(n);
                ++count;
                run.outcome.record_types |= static_cast<std::uint16_t>(1u << whole.type);
                continue;
            }
        }
        if (const std::size_t n = read_plain_srecord(rest, rec); n > 0) {
            in.take_line(n);
            ++count;
            run.outcome.record_types |= static_cast<std::uint16_t>(1u << rec.type);
            mode.scodeanal(rec.type, rest.substr(0, n));
            continue;
        }
        if (!in.next(line)) break;
        if (line.empty() || line[0] != 'S') {
            ++count;
            bad_line(run, line);
        }
        const char type = line.size() > 1 ? line[1] : '\0';
        switch (type) {
            case '0':
            case '1':
            case '2':
            case '8':
            case '9':
                ++count;
                if (!read_srecord(line, type - '0', rec)) bad_line(run, line);
                run.outcome.record_types |= static_cast<std::uint16_t>(1u << (type - '0'));
                mode.scodeanal(type - '0', line);
                break;
            case '\0':  // a lone "S"
                ++count;
                bad_line(run, line);
            default:
                mode.unsupported(type);
        }
    }
    if (in.failed()) {
        run.outcome.error_number = in.error_number();
        error(ErrCode::read, run.m_fname);
    }
}

}  // namespace talvane
