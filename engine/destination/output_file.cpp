#include "engine/destination/output_file.h"

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

namespace talvane {

namespace dfs = destination_fs;

namespace {

constexpr int kNameAttempts = 16;  // hidden names tried

constexpr char kKeptNotHex[] = "OLDER DESTINATION KEPT (NOT INTEL HEX)\n";
constexpr char kKeptUnread[] = "OLDER DESTINATION KEPT (IT CANNOT BE READ)\n";
constexpr char kKeptInPlace[] = "OLDER DESTINATION KEPT (ANOTHER RUN WRITES IT IN PLACE)\n";
constexpr char kKeptNoLock[] = "OLDER DESTINATION KEPT (ITS FOLDER CANNOT BE LOCKED)\n";
constexpr char kKeptNoRoom[] = "OLDER DESTINATION KEPT (NO ROOM FOR THE COPY)\n";
constexpr char kKeptNoMemory[] = "OLDER DESTINATION KEPT (NOT ENOUGH MEMORY FOR THE COPY)\n";
constexpr char kKeptNoCopy[] = "OLDER DESTINATION KEPT (THE COPY COULD NOT START)\n";
constexpr char kKeptUnreserved[] =
    "OLDER DESTINATION KEPT (ITS FILE SYSTEM CANNOT RESERVE ROOM FOR THE COPY)\n";
constexpr char kWrittenNoLock[] = "DESTINATION WRITTEN UNLOCKED (ITS FOLDER CANNOT BE LOCKED)\n";
constexpr char kWrittenUnshared[] =
    "DESTINATION WRITTEN UNLOCKED (OTHER VIEWS OF ITS FOLDER SEE NO LOCK)\n";

using Writing = Destination::Writing;

// Why a copy in place did not start, by the system's error.
const char* why_kept(int error) {
#ifdef EDQUOT
    if (error == EDQUOT) return kKeptNoRoom;
#endif
    if (error == ENOSPC) return kKeptNoRoom;
    if (error == EOPNOTSUPP || error == ENOSYS) return kKeptUnreserved;
    return error == ENOMEM ? kKeptNoMemory : kKeptNoCopy;
}

}  // namespace

OutputFile::Opened OutputFile::open(std::FILE* source) {
    if (signals_ != nullptr) signals_->settled_.store(false);
    written_name_ = destination_.given;
    errno = destination_.error_number;
    std::FILE* f = nullptr;
    // Through a descriptor: appended where it appends, never replaced or removed. A device or
    // FIFO is opened by name.
    if (destination_.writing == Writing::descriptor) {
        f = open_stream(destination_.descriptor >= 0 ? dfs::duplicate(destination_.descriptor)
                                                     : folder_.open_existing(name_),
                        source);
    } else if (destination_.writing != Writing::none) {
        // A regular file, or none yet. Another program's lock on a file written in place is
        // waited for without the folder's lock, then everything is looked at again.
        for (;;) {
            int busy = -1;
            f = open_file_locked(source, busy);
            if (busy < 0) break;
            const bool waited =
                dfs::wait_for_file(busy, dfs::FileLock::mark, [this] { tell_waiting(); });
            dfs::close_file(busy);
            if (!waited) break;
        }
    }
    if (f != nullptr) return {f};
    return {nullptr, refused_, refused_ == Refused::cannot ? errno : 0};
}

// Under the folder's lock, released at its end: no run changes the name meanwhile. `busy`:
// the destination, which another program holds, when it is to be waited for.
std::FILE* OutputFile::open_file_locked(std::FILE* source, int& busy) {
    const std::unique_lock lock(folder_);
    destination_.look();
    older_.reset();
    if (destination_.writing != Writing::new_file && destination_.writing != Writing::in_place)
        return nullptr;
    const dfs::Entry& found = destination_.found;
    if (found.kind == dfs::Kind::regular) {
        if (dfs::is_source_id(found.id, source) || folder_.is_case_alias(name_, source)) {
            refused_ = Refused::is_source;
            return nullptr;
        }
        // Never the user's S-records (arguments given the wrong way round); else refused at once
        // when append-only or immutable, or held by another program.
        dfs::Content content = folder_.content(name_);
        if (content != dfs::Content::s_record && (!found.writable || !folder_.free_to_write(name_)))
            return nullptr;
        // A file whose first bytes cannot be read (write-only) may hold S-records: refused
        // too, rather than destroyed unseen. Read again first: a program that held it
        // (Windows) may have let go meanwhile.
        if (content == dfs::Content::unreadable) content = folder_.content(name_);
        if (content == dfs::Content::s_record) refused_ = Refused::s_record;
        if (content == dfs::Content::unreadable || content == dfs::Content::s_record)
            return nullptr;
        older_ = found;
        if (destination_.writing == Writing::in_place) return open_in_place(source, busy);
    }
    limit_ = folder_.name_limit();
    // The destination's own name must fit, or nothing could ever take it.
    if (name_.size() > limit_) return nullptr;
    if (std::FILE* f = open_new_file()) {
        if (older_) folder_.keep_attributes(name_, held_);
        return f;
    }
    // A folder that takes no new file: an existing file is written in place.
    return older_ ? open_in_place(source, busy) : nullptr;
}

// A descriptor, device or FIFO, unless it is the source. The descriptor is kept to cut a
// regular file at the end of what was written.
std::FILE* OutputFile::open_stream(int fd, std::FILE* source) {
    if (fd < 0) return nullptr;
    const bool is_source = dfs::is_open_source(fd, source);
    // A file of S-records written over from its start (`/dev/fd/3 3<>prog.mot`): refused too,
    // and so is one this process cannot read, which may hold them.
    const dfs::Content content = is_source ? dfs::Content::other : dfs::descriptor_content(fd);
    if (is_source) refused_ = Refused::is_source;
    if (content == dfs::Content::s_record) refused_ = Refused::s_record;
    const bool write = refused_ == Refused::cannot && content != dfs::Content::unreadable;
    std::FILE* f = write ? dfs::adopt_stream(fd) : nullptr;
    if (f == nullptr) {
        dfs::close_file(fd);
        return nullptr;
    }
    held_ = dfs::duplicate(fd);
    kind_ = Writing::descriptor;
    // A run that fails or is ended after writing some of its output cuts the file there, so
    // that no older tail stays behind it looking like the end of the output.
    stream_start_ = dfs::offset_of(held_);
    if (signals_ != nullptr && held_ >= 0) {
        SignalsHeld held;
        signals_->cut_from_.store(stream_start_);
        signals_->cut_fd_.store(held_);
    }
    return f;
}

// The new file, locked, in the destination's folder: unnamed, else under a hidden name from
// the start. Where the folder's flags cannot be read (FUSE), it is made under the commit name
// and moved at once to a hidden one: a folder that keeps its names refuses the move before any
// conversion, and keeps only that empty file, which later runs take again.
std::FILE* OutputFile::open_new_file() {
    kind_ = Writing::new_file;
    const bool look = !folder_.keeps_names().has_value();
    held_ = look ? -1 : folder_.create_unnamed();
    // Hidden names stay behind where new files are named from the start, or where a run was
    // ended between naming its file and moving it: only then is the folder swept.
    if (held_ < 0 || folder_.find(dfs::commit_name(name_, limit_)).kind != dfs::Kind::none)
        folder_.remove_stale(name_, limit_);
    for (int attempt = 0; look && held_ < 0 && attempt < kNameAttempts; ++attempt) {
        SignalsHeld held;
        const std::string commit = dfs::commit_name(name_, limit_);
        bool taken = false;
        held_ = folder_.create_named(commit, taken);
        if (held_ < 0) break;  // another's file stands there
        std::string name = dfs::hidden_name(name_, limit_);
        if (folder_.replace(commit, name, false)) {
            pend(std::move(name));
            break;
        }
        // Gone: a run through another view of the folder took it meanwhile.
        const bool gone = errno == ENOENT;
        dfs::close_file(std::exchange(held_, -1));
        if (gone) continue;
        folder_.remove(commit.c_str());
        kind_ = Writing::none;
        return nullptr;
    }
    for (int attempt = 0; held_ < 0 && attempt < kNameAttempts; ++attempt) {
        SignalsHeld held;
        std::string name = dfs::hidden_name(name_, limit_);
        bool taken = false;
        held_ = folder_.create_named(name, taken);
        if (held_ >= 0) pend(std::move(name));
        if (held_ < 0 && !taken) break;
    }
    if (held_ < 0) {
        kind_ = Writing::none;
        return nullptr;
    }
    std::FILE* f = dfs::adopt_stream(dfs::duplicate(held_));
    if (f == nullptr) fail(false);
    return f;
}

// A file that may be written but not replaced: the output goes to a staging file, made now,
// until commit() copies it in whole under the folder's lock. The file is marked as written
// in place by a live run (a shared lock), so that no failing run removes it meanwhile.
std::FILE* OutputFile::open_in_place(std::FILE* source, int& busy) {
    // Its other names would change with it, or be emptied by a failing run: refused.
    if (destination_.found.links == 1) held_ = folder_.open_existing(name_);
    if (held_ >= 0 && dfs::is_open_source(held_, source)) refused_ = Refused::is_source;
    if (held_ >= 0 && refused_ != Refused::is_source) {
        if (!dfs::lock_file(held_, dfs::FileLock::mark)) {
            busy = std::exchange(held_, -1);
            return nullptr;
        }
        staged_ = dfs::create_staging(written_name_);
    }
    if (staged_ < 0) {
        fail(false);
        return nullptr;
    }
    kind_ = Writing::in_place;
    std::FILE* f = dfs::adopt_stream(dfs::duplicate(staged_));
    if (f == nullptr) fail(false);
    return f;
}

bool OutputFile::commit() {
    if (kind_ == Writing::descriptor) {
        SignalsHeld held;
        const bool cut = dfs::cut_at_end(held_);
        settle();
        return cut;
    }
    if (kind_ == Writing::in_place) return copy_in();
    // Synced before it takes the name, and the folder after: after a power cut the name holds
    // the older file or the whole new one.
    const bool durable = older_ || sync_;
    if (durable && !dfs::sync_file(held_)) return false;
    {
        const std::unique_lock lock(folder_);
        SignalsHeld held;
        note_lock(folder_.locked());
        if (!place_new_file(durable)) return false;
        settle_signals();
        // Closed before the lock goes: the next run's move over it needs it closed (Windows).
        dfs::close_file(std::exchange(held_, -1));
    }
    settle();
    return true;
}

// Names the new file (if it has no name yet) and moves it over the destination. Its own lock
// is kept until then, so no other run takes it for a stale file. An unnamed file takes the
// one commit name; a file under it is a killed run's, swept first.
bool OutputFile::place_new_file(bool durable) {
    for (int attempt = 0; attempt < kNameAttempts && temp_.empty(); ++attempt) {
        std::string name =
            attempt < 2 ? dfs::commit_name(name_, limit_) : dfs::hidden_name(name_, limit_);
        bool taken = false;
        if (folder_.name_file(held_, name, taken)) {
            pend(std::move(name));
        } else if (!taken) {
            break;
        } else if (attempt == 0) {
            folder_.remove_stale(name_, limit_);
        }
    }
    if (temp_.empty() || !folder_.replace(temp_, name_, durable)) {
        drop_new_file();
        return false;
    }
    pend({});
    return true;
}

// The whole output into the file that stands under the name now (another run may have put a
// file of its own there since this one opened it): true when the destination holds it. Under
// the folder's lock and the file's own write lock (apart from the folder's, so that copies by
// runs that could not lock the folder take turns too); another program's lock on the file is
// waited for with neither held.
bool OutputFile::copy_in() {
    for (;;) {
        dfs::Copy copied = dfs::Copy::unchanged;
        bool busy = false;
        {
            const std::unique_lock lock(folder_);
            SignalsHeld held;
            note_lock(folder_.locked());
            const dfs::Entry now = folder_.find(name_);
            dfs::FileId open;
            if (now.kind != dfs::Kind::regular) break;
            if (!dfs::descriptor_id(held_, open) || !dfs::same_id(open, now.id)) {
                if (folder_.content(name_) == dfs::Content::s_record) break;
                const int fd = folder_.open_existing(name_);
                if (fd < 0) break;
                dfs::close_file(held_);
                held_ = fd;
            }
            busy = !dfs::lock_file(held_, dfs::FileLock::write);
            if (!busy) {
                errno = 0;
                copied = dfs::copy_over(staged_, held_, !folder_.shares_locks());
                if (copied == dfs::Copy::unchanged) kept_ = why_kept(errno);
                settle_signals();
            }
        }
        if (busy) {
            if (!dfs::wait_for_file(held_, dfs::FileLock::write, [this] { tell_waiting(); })) break;
            continue;
        }
        settle();
        return copied == dfs::Copy::done;
    }
    kept_ = kKeptNoCopy;
    settle();
    return false;
}

void OutputFile::drop_new_file() {
    if (temp_.empty()) return;
    folder_.remove(temp_.c_str());
    pend({});
}

// Removes the file found under the name at the start, checked and removed under the folder's
// lock: only that file, unchanged since (same identity, same change time), and only Intel HEX
// text or an empty file.
void OutputFile::remove_older(bool locked) {
    if (!older_) return;
    if (!locked) {
        kept_ = kKeptNoLock;
        return;
    }
    const dfs::Entry now = folder_.find(name_);
    if (now.kind != dfs::Kind::regular || !dfs::same_id(now.id, older_->id) ||
        now.changed != older_->changed)
        return;  // not the file found: another run's
    const dfs::Content content = folder_.content(name_);
    if (content != dfs::Content::empty && content != dfs::Content::intel_hex) {
        kept_ = content == dfs::Content::unreadable ? kKeptUnread : kKeptNotHex;
        return;
    }
    if (kind_ == Writing::in_place) {
        // It cannot be deleted; nothing that looks whole may stay.
        dfs::empty(held_);
    } else if (folder_.in_place_elsewhere(name_)) {
        // A run writing it in place (it may not make a new file) needs it under the name; it
        // leaves its own output there, or empties it when it fails.
        kept_ = kKeptInPlace;
    } else {
        folder_.remove(name_.c_str());
    }
}

void OutputFile::fail(bool remove_older) {
    if (kind_ != Writing::none) {
        const std::unique_lock lock(folder_);
        SignalsHeld held;
        if (kind_ == Writing::descriptor) dfs::cut_at_end(held_, stream_start_, data_end_);
        if (kind_ == Writing::new_file) drop_new_file();
        if (remove_older && kind_ != Writing::descriptor) this->remove_older(folder_.locked());
        settle_signals();
    }
    close_all();
}

void OutputFile::ending() {
    if (data_end_ >= 0) return;
    data_end_ = dfs::offset_of(held_);
    if (signals_ != nullptr) signals_->cut_to_.store(data_end_);
}

// The outcome is what it is now: later signals are let go.
void OutputFile::settle_signals() {
    if (signals_ == nullptr) return;
    SignalsHeld held;
    signals_->name_.store(nullptr);
    signals_->folder_.store(nullptr);
    signals_->settled_.store(true);
    signals_->cut_fd_.store(-1);
}

// The same, and everything held is closed.
void OutputFile::settle() {
    settle_signals();
    close_all();
}

void OutputFile::close_all() {
    dfs::close_file(std::exchange(held_, -1));
    dfs::close_file(std::exchange(staged_, -1));
    kind_ = Writing::none;
    folder_.close();
}

// Said after the commit where other runs could not take turns with this one.
void OutputFile::note_lock(bool held) {
    if (!held) unlocked_ = kWrittenNoLock;
    if (held && !folder_.shares_locks()) unlocked_ = kWrittenUnshared;
}

// The new file's hidden name (empty: none), where a signal handler finds it to remove it.
void OutputFile::pend(std::string name) {
    if (signals_ != nullptr) signals_->name_.store(nullptr);
    temp_ = std::move(name);
    if (signals_ == nullptr || temp_.empty()) return;
    signals_->folder_.store(&folder_);
    signals_->name_.store(temp_.c_str());
}

// Said once, on standard error unless the run's records go there.
void OutputFile::tell_waiting() const {
    if (std::exchange(told_, true)) return;
    log_text(text_stream(stderr, destination_.streams),
             "waiting: another program holds a lock on '" + destination_.given + "'\n");
}

bool RunSignals::abandon() const noexcept {
    if (settled_.load()) return false;
    const dfs::Folder* folder = folder_.load();
    const char* name = name_.load();
    if (folder != nullptr && name != nullptr) folder->remove(name);
    if (const int fd = cut_fd_.load(); fd >= 0)
        dfs::cut_at_end(fd, cut_from_.load(), cut_to_.load());
    return true;
}

}  // namespace talvane
