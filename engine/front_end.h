#pragma once
// What a front end uses of the engine beside convert() and the image report: the checks it
// makes before a run, a job's paths as the file system's, which standard streams a run's
// files are and where texts may go, the signals a run holds, and what a signal handler needs
// to leave the destination as it was.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/convert.h"
#include "engine/destination/native_path.h"  // native_path, narrow_path: a job's paths as files
#include "engine/error_table.h"  // kSameFileMessage, kSwappedMessage: what the user is told

namespace talvane {

// Byte-equal paths, or two names of one existing file (links, "dir/./a.mot", and on
// Windows other letter case). The destination must not name the source.
bool same_file(const std::string& a, const std::string& b);

// True when `path` names an existing regular file whose first line is an S-record ("S", a
// record type digit, two hex digits): the arguments given the wrong way round. The run checks
// again when it opens the destination.
bool holds_s_records(const std::string& path);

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

namespace destination_fs {
class Folder;
}

// Holds back the signals that end the process (POSIX: every catchable one whose default ends
// it; Windows, the console's events) while in scope; nests. On Windows it waits for a step of
// the destination in progress and keeps the next one from starting.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};
// The signals SignalsHeld holds (POSIX; none on Windows): those a program that ends on
// signals catches. Ends with 0.
const int* ending_signals();

// What a signal handler needs of a run. A program that ends on signals owns one (of static
// storage), names it in each job (ConvertJob::run_signals), one run at a time, and calls
// abandon() from its handler, the signals held. Runs that name none leave it to no one.
class RunSignals {
  public:
    // While the run's outcome is open, removes its named new file and returns true: the signal
    // is to end the process, the destination as it was. Once the outcome is settled (the
    // destination replaced, or the failure dealt with), returns false: the signal is to be
    // let go, so that the exit status tells the outcome.
    bool abandon() const noexcept;

  private:
    friend class OutputFile;
    // Changed only with the signals held: a handler sees a step's state before or after it.
    std::atomic<const destination_fs::Folder*> folder_{nullptr};
    std::atomic<const char*> name_{nullptr};
    std::atomic<bool> settled_{false};
    // Written through a descriptor: cut at the end of what was written, past `cut_from_`,
    // and once the end record is on its way no further than `cut_to_`, the data's end.
    std::atomic<int> cut_fd_{-1};
    std::atomic<std::int64_t> cut_from_{-1};
    std::atomic<std::int64_t> cut_to_{-1};
};

}  // namespace talvane
