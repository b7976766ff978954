#pragma once
// The destination of a run: prepare (open), write, then commit or fail. A regular file, also
// one named through links, is written as a new file in its folder and takes the destination's
// place only in commit(), so a run that fails or is killed never leaves a partial file under
// the destination's name. A name that spells a descriptor (-, /dev/stdout, /dev/fd/N), devices
// and FIFOs are written in place and never replaced or removed. A writable file that cannot be
// replaced (a folder that takes no new file, another user's file in a sticky folder, a mount
// point) gets the whole output, staged in TMPDIR, copied in at commit. Every step that changes
// or removes a name runs under the folder's lock, which every run takes; never while
// converting.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/destination/destination.h"
#include "engine/destination/file_system.h"
#include "engine/front_end.h"

namespace talvane {

class OutputFile {
  public:
    // Writes the resolved `destination`, which it reads and whose folder it uses from open() on.
    // `signals`: where a signal handler finds what to undo; nullptr: nowhere.
    OutputFile(Destination& destination, RunSignals* signals)
        : destination_(destination),
          folder_(destination.folder),
          name_(destination.name),
          signals_(signals) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { fail(false); }

    // A stream to write the destination, once a run; nullptr when it cannot be made, when it is
    // the open `source` itself (is_source()), or when it is an S-record file (is_s_record()).
    // Nothing is written, replaced or emptied here.
    std::FILE* open(std::FILE* source);
    bool is_source() const { return is_source_; }
    bool is_s_record() const { return is_s_record_; }
    // The file the stream writes, as messages name it: the destination, or the staging file
    // of an in-place run (also when open() could not make it).
    const std::string& written_name() const { return written_name_; }
    // True when the stream writes a staging file: a fault writing it leaves the destination.
    bool writes_staging() const { return kind_ == Kind::in_place; }
    // True when the output goes through a descriptor the caller handed over.
    bool through_descriptor() const { return kind_ == Kind::stream; }
    // Everything before the first end record is written: through a descriptor, a run that
    // fails or is ended from now on cuts the file no further than here, so that it holds no
    // end record (it cannot be taken for whole output).
    void ending();
    // After the stream is closed: the destination becomes the new output. False when that
    // failed; the new file is gone then.
    bool commit();
    // After a failed run, the stream closed: the new file goes, and with `remove_older` the
    // older destination found by open() too, if it still stands under the name unchanged and
    // holds Intel HEX text or nothing (a file that cannot be replaced is emptied instead).
    // Descriptors, devices and FIFOs are left alone.
    void fail(bool remove_older);
    // After fail(): why an older destination that was to go was kept; empty when none was.
    const std::string& kept() const { return kept_; }
    // After commit(): a line for the log when the destination was written without its
    // folder's lock (a folder that cannot be read); empty otherwise.
    const std::string& unlocked() const { return unlocked_; }

  private:
    enum class Kind { none, stream, in_place, replace };
    struct Older {
        destination_fs::FileId id;
        std::int64_t changed = 0;
    };

    std::FILE* open_stream(int fd, std::FILE* source);
    std::FILE* open_file(std::FILE* source);
    std::FILE* open_new_file();
    int open_named();
    std::FILE* open_in_place(std::FILE* source);
    bool place_new_file();
    bool copy_in();
    void drop_new_file();
    void remove_older(bool locked);
    bool is_older(const destination_fs::Entry& now) const;
    void settle();
    void pend(const char* name);

    Kind kind_ = Kind::none;
    Destination& destination_;
    destination_fs::Folder& folder_;  // the destination's
    const std::string& name_;         // the destination's name in its folder
    std::string temp_;                // the new file's hidden name; empty while none
    std::string written_name_;        // what the stream writes, as messages name it
    std::optional<Older> older_;      // the file found under the name at the start
    std::size_t limit_ = 255;         // the folder's name limit
    int held_ = -1;    // the new file, the destination written in place, or the descriptor
    int staged_ = -1;  // in place: the whole output, copied in by commit()
    std::int64_t stream_start_ = -1;  // through a descriptor: its offset at the start
    std::int64_t data_end_ = -1;      // and where its data ends, once ending() is called
    RunSignals* signals_ = nullptr;
    bool is_source_ = false;
    bool is_s_record_ = false;
    std::string kept_;
    std::string unlocked_;
};

}  // namespace talvane
