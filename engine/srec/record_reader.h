#pragma once
// The one way records leave a source. Where a mode's rule lets records convert alone, many
// are taken at once, each read, checked and copied to its Intel HEX line in one pass (see
// record_run.h, whose kernels are chosen once for the processor); every other record is read
// one at a time: a plain line where it stands, any other line as a line.

#include <cstddef>
#include <string_view>

#include "engine/srec/line_reader.h"
#include "engine/srec/record_run.h"
#include "engine/srec/srecord.h"

namespace talvane {

class RecordReader {
  public:
    RecordReader(LineReader& lines, hexcodec::Order order)
        : lines_(lines), take_run_(record_run(order)) {}

    // Takes the records from here on that the rule lets convert alone, their lines written
    // from `out` (see RecordRun).
    RunTaken take_run(char* out, const char* out_limit, const RunRule& rule) {
        const std::string_view rest = lines_.ahead();
        const RunTaken taken = take_run_(rest.data(), rest.size(), out, out_limit, rule);
        lines_.skip(taken.chars);
        return taken;
    }

    enum class Next {
        record,       // `r` holds it: S0, S1, S2, S8 or S9, its checksum not yet judged
        not_record,   // no S-record: no "S", or a record of a known type that is malformed
        unsupported,  // "S" and another type character, in `r.type` as that character
        end,          // the end of the source, or a read that failed (see failed())
    };
    // Reads the next line; `line` is it without its line end (kept in the source's buffer
    // until the next read).
    Next next(SRecord& r, std::string_view& line) {
        const std::string_view rest = lines_.ahead();
        if (const std::size_t n = read_plain_srecord(rest, r); n > 0) {
            line = rest.substr(0, n);
            lines_.take_line(n);
            return Next::record;
        }
        if (!lines_.next(line)) return Next::end;
        if (line.size() < 2 || line[0] != 'S') return Next::not_record;
        switch (line[1]) {
            case '0':
            case '1':
            case '2':
            case '8':
            case '9':
                return read_srecord(line, line[1] - '0', r) ? Next::record : Next::not_record;
            default:
                r.type = line[1];
                return Next::unsupported;
        }
    }

    // True when a read failed before the end was reached; error_number() is the system's
    // errno for it, or 0.
    bool failed() const { return lines_.failed(); }
    int error_number() const { return lines_.error_number(); }

  private:
    LineReader& lines_;
    RecordRun take_run_;
};

}  // namespace talvane
