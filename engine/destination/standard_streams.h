#pragma once
// Which standard streams a run's files are, by what is open (run_streams.h has the rest).

#include <cstdio>

#include "talvane/run_streams.h"

namespace talvane {

// The standard streams descriptor `fd` writes (both when they are one file).
StandardStreams destination_streams(int fd);
// The standard streams that are the open `source` file.
StandardStreams source_streams(std::FILE* source);

}  // namespace talvane
