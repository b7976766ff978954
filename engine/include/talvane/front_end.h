#pragma once
// What a front end uses of the engine beside convert() and the image report: the checks it
// makes before a run, a job's paths as the file system's, which standard streams a run's
// files are and where texts may go, the signals a run holds, and what a signal handler needs
// to leave the destination as it was.

#include <string>

#include "talvane/convert.h"
#include "talvane/error_table.h"  // kSameFileMessage, kSwappedMessage: what the user is told
#include "talvane/native_path.h"  // native_path, narrow_path: a job's paths as files
#include "talvane/run_signals.h"  // SignalsHeld, RunSignals: a program's signals
#include "talvane/run_streams.h"  // run_streams, text_stream, log_text

namespace talvane {

// Byte-equal paths, or two names of one existing file (links, "dir/./a.mot", and on
// Windows other letter case). The destination must not name the source.
bool same_file(const std::string& a, const std::string& b);

// True when `path` names an existing regular file whose first line is an S-record ("S", a
// record type digit, two hex digits): the arguments given the wrong way round. The run checks
// again when it opens the destination.
bool holds_s_records(const std::string& path);

}  // namespace talvane
