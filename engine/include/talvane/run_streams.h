#pragma once
// Which standard streams a run's files are, and where texts beside its records may go.

#include <cstdio>
#include <string_view>

#include "talvane/convert.h"

namespace talvane {

// Which standard streams a run's files are. A destination written through standard output or
// error takes that stream from the log and the status text; a standard stream that is the
// source is never written at all.
struct StandardStreams {
    bool output = false;
    bool error = false;

    bool any() const { return output || error; }
};

// Which standard streams a job's destination writes (both when they are one file) and which
// are its source.
struct RunStreams {
    StandardStreams destination;
    StandardStreams source;
};

// The same as a run finds them, by the job's names before it ("-" is standard input): what a
// front end's own texts keep off.
RunStreams run_streams(const ConvertJob& job);

// The one rule of texts beside a run's records: a standard stream (`first`, else the other
// one) that the destination writes or that is the source is never written, so the records
// stand alone; nullptr when neither may be written. Any other stream, nullptr too, is `first`
// itself. A job's log goes to text_stream(job.log, streams).
std::FILE* text_stream(std::FILE* first, const RunStreams& streams);

// Writes a log text as it stands, never as a format; nothing when `log` is nullptr. A log
// nobody reads is dropped.
void log_text(std::FILE* log, std::string_view text);

}  // namespace talvane
