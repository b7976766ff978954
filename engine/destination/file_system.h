#pragma once
// What the destination's steps (output_file.cpp) need of the platform: the folder opened once,
// its lock, new files and their hidden names, identities, what a file holds, descriptors and
// the signals held back. file_system.cpp holds what both platforms share.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "talvane/run_signals.h"  // SignalsHeld, ending_signals()

namespace talvane::destination_fs {

// A file's identity: device and inode (Windows: volume serial number and file index, and
// `stamp`, its times and size mixed, for where a volume cannot be read). No field matches "any".
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    std::uint64_t stamp = 0;
};
bool same_id(const FileId& a, const FileId& b);

enum class Kind { none, regular, folder, other };

// A name in a folder, links not followed.
struct Entry {
    Kind kind = Kind::none;
    FileId id;
    // The change time (POSIX ctime, ns): a file written in place since has another.
    std::int64_t changed = 0;
    bool writable = false;  // this process may write it (not so an append-only or immutable one)
    // It may be written but not replaced: a sticky folder and a file the runner does not own,
    // a mount point (a file bind-mounted over the name), or a folder that keeps its names.
    bool not_replaceable = false;
    std::uint64_t links = 1;  // hard links
};

// What a file holds, by its first line.
enum class Content { empty, intel_hex, s_record, other, unreadable };
// A file's first bytes read to judge it: room for a byte order mark and blank lines.
inline constexpr std::size_t kContentHead = 256;
// What the first `got` bytes of a file say it holds (`got` < 0: it could not be read).
Content classify_content(const char* head, std::ptrdiff_t got);
// Where the first of `got` bytes stands that is not blank (a line end, space or tab), past a
// UTF-8 byte order mark when they are the file's first; `got` when all are.
std::ptrdiff_t content_start(const char* head, std::ptrdiff_t got, bool file_start);

// ".<name>.<16 random hex digits>" in the folder of `target`, within `name_limit` bytes: a
// long name is shortened on a character boundary (UTF-8).
std::string hidden_name(const std::string& target, std::size_t name_limit);
// The one hidden name an unnamed new file takes for its move over the destination, under the
// folder's lock: a run killed in between leaves no other, so a folder without it needs no sweep.
std::string commit_name(const std::string& target, std::size_t name_limit);
// True when `entry` (a name in the folder of `target`) is one of the names hidden_name gives.
bool is_hidden_name_of(std::string_view entry, const std::string& target, std::size_t name_limit);

// The destination's folder, opened once; every name is relative to it, so neither the length
// of the whole path nor a folder renamed meanwhile changes what a step touches.
class Folder {
  public:
    Folder() = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() { close(); }

    bool open(const std::string& path);
    void close();

    // The folder's exclusive lock (POSIX: flock on the opened folder; Windows: a named mutex
    // for the folder's identity), taken by every run around each step that changes or removes
    // a name (std::unique_lock takes it for a scope). False, and locked() too, when the folder
    // cannot be locked.
    bool lock() const;
    void unlock() const;
    bool locked() const { return locked_; }

    // True when no name in the folder may be removed or replaced (append-only or immutable;
    // Windows has no such folder); nullopt where its flags cannot be read (FUSE).
    std::optional<bool> keeps_names() const { return keeps_names_; }
    // False where other views of the folder (other hosts of a network file system, FUSE
    // mounts) do not see its locks, nor the locks of its files.
    bool shares_locks() const;

    Entry find(const std::string& name) const;
    // Read without following a link and without waiting on a FIFO.
    Content content(const std::string& name) const;
    std::size_t name_limit() const;
    // True when `name` is the open `source` under another letter case, on a file system that
    // folds case but gives each spelling an identity of its own.
    bool is_case_alias(const std::string& name, std::FILE* source) const;
    // False when another program holds `name` so that it can be neither replaced nor written
    // (Windows: after waiting at most 2 s for it).
    bool free_to_write(const std::string& name) const;

    // A new file with no name yet, locked; -1 where the file system makes none.
    int create_unnamed() const;
    // A new file under `name`, locked (POSIX: or an empty one no one holds already there); -1
    // with `taken` when the name holds another file.
    int create_named(const std::string& name, bool& taken) const;
    // Gives the unnamed file `fd` the new name `name`; false, with `taken` when it exists.
    bool name_file(int fd, const std::string& name, bool& taken) const;
    // `from` takes the place of `to`; with `durable`, done when it would survive a power cut.
    bool replace(const std::string& from, const std::string& to, bool durable) const;
    // Safe in a signal handler (POSIX).
    bool remove(const char* name) const noexcept;
    // The existing file opened for writing in place; -1 when it cannot be.
    int open_existing(const std::string& name) const;
    // True when a live run writes `name` in place (Windows: its open handle guards it instead).
    bool in_place_elsewhere(const std::string& name) const;
    // Removes the hidden names of `name` whose maker no longer holds them (where other views
    // share no lock: only those some minutes old).
    void remove_stale(const std::string& name, std::size_t limit) const;
    // The new file `fd` takes what the older file `name` has: owner and group where this
    // process may set them, permission bits (never wider), ACL and extended attributes.
    void keep_attributes(const std::string& name, int fd) const;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
    int fd_ = -1;       // the opened folder where the platform has one
    int lock_fd_ = -1;  // the folder opened for its lock (POSIX), -1 when it cannot be read
    [[maybe_unused]] void* mutex_ = nullptr;   // Windows: the folder's named mutex
    mutable bool locked_ = false;              // this run holds the lock
    std::optional<bool> keeps_names_ = false;  // read when the folder is opened (POSIX)
};

// The identity of the file `path` names, links followed; false when it names none (or, on
// Windows, no disk file).
bool path_id(const std::string& path, FileId& id);
// The identity of the file at rest (a regular file or a disk) `fd` is open on; false for
// pipes, terminals and devices.
bool descriptor_id(int fd, FileId& id);
// True when the open `source` is that file at rest: writing one changes the other.
bool is_source_id(const FileId& id, std::FILE* source);
bool is_open_source(int fd, std::FILE* source);

// The descriptor a name spells, if the process holds it: "-", /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N, /proc/<own pid>/fd/N (Windows: "-"); -1 for any other name.
int held_descriptor(const std::string& path);
// True when `fd` and `other` write one file: the same descriptor, or one file, pipe or socket
// (a terminal or device may be shared).
bool shares_file(int fd, int other);
// A stream on `fd`, which it then owns.
std::FILE* adopt_stream(int fd);
// A new descriptor on the open file of `fd` (closed on exec); -1 when `fd` is not open.
int duplicate(int fd);
void close_file(int fd);  // unless it is -1
// What the regular file `fd` writes over (it does not append) holds, judged from the file's
// start whatever the offset; `other` for anything else, or where it cannot be read (Windows).
Content descriptor_content(int fd);
// A regular file written through a descriptor that does not append is cut at its offset: with
// `from`, only once the offset has passed it (a run that wrote nothing leaves the file); with
// `to` (past `from`), no further than it. False when the cut failed. Async-signal-safe (POSIX).
bool cut_at_end(int fd, std::int64_t from = -1, std::int64_t to = -1);
std::int64_t offset_of(int fd);  // -1 where it has none

// Locks a file is taken with, apart from the folder's: `mark`, shared, says a live run writes
// it in place (Folder::in_place_elsewhere()); `write`, exclusive, is held for the copy.
enum class FileLock { mark, write };
// Takes the lock without waiting: false when another holder has it; true when taken, or where
// the file system has no such locks (Windows: always, its open handles share instead).
bool lock_file(int fd, FileLock lock);
// Waits for the lock, then lets it go; the signals that end the process end the wait. `told`
// is called once when a second has passed. False when it cannot be waited for.
bool wait_for_file(int fd, FileLock lock, const std::function<void()>& told);
// The file's data (and its length) survive a power cut once this returns true.
bool sync_file(int fd);

// A file for the whole output of an in-place run, in TMPDIR, else the system's; `name` is
// set to the name it was made under (the name the messages give), also when it fails.
int create_staging(std::string& name);
// What copy_over() did to the file.
enum class Copy {
    done,       // it holds the whole of `from`
    unchanged,  // refused before its first byte changed; errno says why
    cut,        // failed during the copy: emptied
};
// Copies the whole of `from` over `to`: everything that can fail fails before its first byte
// changes (its room is reserved first); a copy cut short (SIGKILL) never ends in the output's
// end record; its change time moves on. With `check`, read back, it must hold the copy.
Copy copy_over(int from, int to, bool check);
bool empty(int fd) noexcept;  // cut to length 0

}  // namespace talvane::destination_fs
