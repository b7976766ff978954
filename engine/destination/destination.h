#pragma once
// A run's destination, resolved once before anything is logged or written: what its path names,
// its folder, the file found there, how it is to be written, and which standard streams the
// destination and the source are (destination.cpp also finds them for run_streams). The log's
// stream (text_stream) and the output file read it; neither looks again.

#include <cstdio>
#include <optional>
#include <string>

#include "engine/destination/file_system.h"
#include "talvane/run_streams.h"

namespace talvane {

struct Destination {
    // How the output reaches the destination.
    enum class Writing {
        none,        // no file is written: none given, a folder, no folder, a name that moved
        new_file,    // a new file in the folder, which takes the name at commit
        in_place,    // a file that may be written but not replaced: staged, copied in at commit
        descriptor,  // a descriptor the name spells, or a device or FIFO opened by name
    };

    // `path`: the job's destination; `source`: the open source (nullptr when it did not open).
    // A file's folder is opened and the name looked up under its lock; no lock is held
    // afterwards.
    void resolve(const std::optional<std::string>& path, std::FILE* source);
    // Looks the name up again (`found`, `writing`): under the folder's lock (where it can be
    // taken), what no run changes until it is released.
    void look();

    std::string given;              // the path as given
    std::string name;               // the target's name in its folder
    destination_fs::Folder folder;  // the target's folder, opened
    destination_fs::Entry found;    // what the folder holds under the name
    int descriptor = -1;  // the process's descriptor the name spells (not owned); -1: none
    Writing writing = Writing::none;
    int error_number = 0;  // why the folder could not be opened; 0: it was, or no reason known
    RunStreams streams;    // which standard streams the destination and the source are
};

}  // namespace talvane
