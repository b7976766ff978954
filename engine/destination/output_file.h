#pragma once
// The destination of a run: prepare (open), write, then commit or fail. A regular file is
// written as a new file in its folder and takes the destination's name only in commit(); a
// descriptor, device or FIFO is written in place and never replaced or removed; a file that
// cannot be replaced gets the whole output, staged in TMPDIR, copied in at commit. Every step
// that changes or removes a name runs under the folder's lock; never while converting.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/destination/destination.h"
#include "engine/destination/file_system.h"
#include "talvane/run_signals.h"
#include "talvane/run_streams.h"

namespace talvane {

class OutputFile {
  public:
    // Writes the resolved `destination`. `signals`: where a signal handler finds what to undo;
    // nullptr: nowhere. `sync`: a new file too is synced before it takes its name.
    OutputFile(Destination& destination, RunSignals* signals, bool sync = false)
        : destination_(destination),
          folder_(destination.folder),
          name_(destination.name),
          signals_(signals),
          sync_(sync) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { fail(false); }

    // What open() made of the destination.
    enum class Refused {
        cannot,     // it cannot be written (error_number: why, where known)
        is_source,  // it is the open source
        s_record,   // it holds S-records (the arguments given the wrong way round)
    };
    struct Opened {
        std::FILE* stream = nullptr;  // set when it is written; else refused says why
        Refused refused = Refused::cannot;
        int error_number = 0;
    };
    // A stream to write the destination, once a run. Nothing is written, replaced or emptied
    // here; another program's lock on a file written in place is waited for (signals end the
    // wait) without the folder's lock.
    Opened open(std::FILE* source);
    // The file the stream writes, as messages name it: the destination, or the staging file
    // of an in-place run (also when open() could not make it).
    const std::string& written_name() const { return written_name_; }
    // True when the stream writes a staging file: a fault writing it leaves the destination.
    bool writes_staging() const { return kind_ == Destination::Writing::in_place; }
    // True when the output goes through a descriptor the caller handed over.
    bool through_descriptor() const { return kind_ == Destination::Writing::descriptor; }
    // Everything before the first end record is written: through a descriptor, a run that
    // fails or is ended from now on cuts the file no further than here (no end record stays).
    void ending();
    // After the stream is closed: the destination becomes the new output. False when that
    // failed; the new file is gone then, and a file written in place holds what it held
    // unless the copy failed once begun (then it is empty).
    bool commit();
    // After a failed run, the stream closed: the new file goes, and with `remove_older` the
    // older destination found by open() too, if it still stands under the name unchanged and
    // holds Intel HEX text or nothing (a file that cannot be replaced is emptied instead).
    // Descriptors, devices and FIFOs are left alone.
    void fail(bool remove_older);
    // After fail() or commit(): a line for the log on what was kept or how the destination
    // was written; empty when there is nothing to say.
    const std::string& kept() const { return kept_; }
    const std::string& unlocked() const { return unlocked_; }

  private:
    std::FILE* open_stream(int fd, std::FILE* source);
    std::FILE* open_file_locked(std::FILE* source, int& busy);
    std::FILE* open_new_file();
    std::FILE* open_in_place(std::FILE* source, int& busy);
    bool place_new_file(bool durable);
    bool copy_in();
    void drop_new_file();
    void remove_older(bool locked);
    void note_lock(bool held);
    void settle_signals();
    void settle();
    void close_all();
    void pend(std::string name);
    void tell_waiting() const;

    // How the open stream reaches the destination; none before open() and once settled.
    Destination::Writing kind_ = Destination::Writing::none;
    Destination& destination_;
    destination_fs::Folder& folder_;              // the destination's
    const std::string& name_;                     // the destination's name in its folder
    std::string temp_;                            // the new file's hidden name; empty while none
    std::string written_name_;                    // what the stream writes, as messages name it
    std::optional<destination_fs::Entry> older_;  // the file found under the name at the start
    std::size_t limit_ = 255;                     // the folder's name limit
    int held_ = -1;    // the new file, the destination written in place, or the descriptor
    int staged_ = -1;  // in place: the whole output, copied in by commit()
    std::int64_t stream_start_ = -1;  // through a descriptor: its offset at the start
    std::int64_t data_end_ = -1;      // and where its data ends, once ending() is called
    RunSignals* signals_ = nullptr;
    bool sync_ = false;
    Refused refused_ = Refused::cannot;
    mutable bool told_ = false;  // the wait for another program's lock was told
    std::string kept_;
    std::string unlocked_;
};

}  // namespace talvane
