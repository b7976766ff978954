#include "engine/destination/output_file.h"

#include <string>
#include <utility>

#include "engine/destination/destination_path.h"

namespace talvane {

namespace dfs = destination_fs;

namespace {

constexpr int kNameAttempts = 16;  // hidden names tried

// The folder's lock for one step, released at the end of the scope (or by release()).
class FolderLock {
  public:
    explicit FolderLock(const dfs::Folder& folder) : folder_(folder), held_(folder.lock()) {}
    // Takes over a lock already held (`held`).
    FolderLock(const dfs::Folder& folder, bool held) : folder_(folder), held_(held) {}
    ~FolderLock() { release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return held_; }
    void release() {
        if (held_) folder_.unlock();
        held_ = false;
    }

  private:
    const dfs::Folder& folder_;
    bool held_;
};

constexpr char kKeptNotHex[] = "OLDER DESTINATION KEPT (NOT INTEL HEX)\n";
constexpr char kKeptUnread[] = "OLDER DESTINATION KEPT (IT CANNOT BE READ)\n";
constexpr char kKeptInPlace[] = "OLDER DESTINATION KEPT (ANOTHER RUN WRITES IT IN PLACE)\n";
constexpr char kKeptNoLock[] = "OLDER DESTINATION KEPT (ITS FOLDER CANNOT BE LOCKED)\n";
constexpr char kWrittenNoLock[] = "DESTINATION WRITTEN UNLOCKED (ITS FOLDER CANNOT BE LOCKED)\n";

}  // namespace

std::FILE* OutputFile::open(std::FILE* source) {
    if (signals_ != nullptr) signals_->settled_.store(false);
    written_name_ = destination_.given;
    switch (destination_.writing) {
        case Destination::Writing::none:
        case Destination::Writing::refused:
            return nullptr;
        case Destination::Writing::descriptor:
            // Appended where it appends, never replaced or removed.
            if (destination_.descriptor >= 0)
                return open_stream(dfs::duplicate(destination_.descriptor), source);
            // A device or FIFO, opened without the lock (opening a FIFO waits).
            destination_.release_lock();
            return open_stream(folder_.open_existing(name_), source);
        case Destination::Writing::new_file:
        case Destination::Writing::in_place:
            break;
    }
    return open_file(source);
}

// A regular file, or none yet, under the lock taken when the destination was resolved: no run
// has changed the name since.
std::FILE* OutputFile::open_file(std::FILE* source) {
    FolderLock lock(folder_, destination_.take_lock());
    const dfs::Entry& found = destination_.found;
    if (found.kind == dfs::Kind::regular) {
        is_source_ = dfs::is_source_id(found.id, source) || folder_.is_case_alias(name_, source);
        if (is_source_) return nullptr;
        // Never the user's S-records (arguments given the wrong way round).
        dfs::Content content = folder_.content(name_);
        if (content == dfs::Content::s_record) {
            is_s_record_ = true;
            return nullptr;
        }
        // Append-only or immutable, or held by another program: refused at once.
        if (!found.writable || found.fixed || !folder_.free_to_write(name_)) return nullptr;
        // A file whose first bytes cannot be read (write-only) may hold S-records: refused
        // too, rather than destroyed unseen. Read again first: a program that held it
        // (Windows) may have let go meanwhile.
        if (content == dfs::Content::unreadable) content = folder_.content(name_);
        is_s_record_ = content == dfs::Content::s_record;
        if (content == dfs::Content::unreadable || is_s_record_) return nullptr;
        older_ = Older{found.id, found.changed};
        if (destination_.writing == Destination::Writing::in_place) return open_in_place(source);
    }
    limit_ = folder_.name_limit();
    // The destination's own name must fit, or nothing could ever take it.
    if (name_.size() > limit_) return nullptr;
    folder_.remove_stale(name_, limit_);
    if (std::FILE* f = open_new_file()) {
        if (older_) folder_.keep_attributes(name_, found, held_);
        return f;
    }
    // A folder that takes no new file: an existing file is written in place.
    return older_ ? open_in_place(source) : nullptr;
}

// A descriptor, device or FIFO, unless it is the source. The descriptor is kept to cut a
// regular file at the end of what was written.
std::FILE* OutputFile::open_stream(int fd, std::FILE* source) {
    if (fd < 0) return nullptr;
    is_source_ = dfs::is_open_source(fd, source);
    // A file of S-records written over from its start (`/dev/fd/3 3<>prog.mot`): refused too,
    // and so is one this process cannot read, which may hold them.
    const dfs::Content content = is_source_ ? dfs::Content::other : dfs::descriptor_content(fd);
    is_s_record_ = content == dfs::Content::s_record;
    const bool unseen = content == dfs::Content::unreadable;
    std::FILE* f = is_source_ || is_s_record_ || unseen ? nullptr : dfs::adopt_stream(fd);
    if (f == nullptr) {
        dfs::close_file(fd);
        folder_.close();
        return nullptr;
    }
    held_ = dfs::duplicate(fd);
    kind_ = Kind::stream;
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

// The new file, locked, in the destination's folder.
std::FILE* OutputFile::open_new_file() {
    kind_ = Kind::replace;
    held_ = folder_.create_unnamed();
    if (held_ < 0) held_ = open_named();
    if (held_ < 0) {
        kind_ = Kind::none;
        return nullptr;
    }
    std::FILE* f = dfs::adopt_stream(dfs::duplicate(held_));
    if (f == nullptr) fail(false);
    return f;
}

// A new file under a hidden name from the start.
int OutputFile::open_named() {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        SignalsHeld held;
        std::string name = hidden_name(name_, limit_);
        bool taken = false;
        const int fd = folder_.create_named(name, taken);
        if (fd >= 0) {
            temp_ = std::move(name);
            pend(temp_.c_str());
            return fd;
        }
        if (!taken) return -1;
    }
    return -1;
}

// A file that may be written but not replaced: the output goes to a staging file, made now,
// until commit() copies it in whole under the folder's lock.
std::FILE* OutputFile::open_in_place(std::FILE* source) {
    // Its other names would change with it, or be emptied by a failing run: refused.
    if (destination_.found.links > 1) {
        fail(false);
        return nullptr;
    }
    held_ = folder_.open_existing(name_, true);
    if (held_ >= 0 && dfs::is_open_source(held_, source)) is_source_ = true;
    if (held_ >= 0 && !is_source_) {
        staged_ = dfs::create_staging(written_name_);
    }
    if (staged_ < 0) {
        fail(false);
        return nullptr;
    }
    kind_ = Kind::in_place;
    std::FILE* f = dfs::adopt_stream(dfs::duplicate(staged_));
    if (f == nullptr) fail(false);
    return f;
}

bool OutputFile::commit() {
    if (kind_ == Kind::stream) {
        SignalsHeld held;
        const bool cut = dfs::cut_at_end(held_);
        settle();
        return cut;
    }
    FolderLock lock(folder_);
    SignalsHeld held;
    // A folder that cannot be read cannot be locked: the log says the step went without it.
    if (!lock.held()) unlocked_ = kWrittenNoLock;
    if (kind_ == Kind::replace && !place_new_file()) return false;
    if (kind_ == Kind::in_place && !copy_in()) {
        settle();
        return false;
    }
    settle();
    return true;
}

// Names the new file (if it has no name yet) and moves it over the destination. Its own lock
// is kept until then, so no other run takes it for a stale file.
bool OutputFile::place_new_file() {
    for (int attempt = 0; attempt < kNameAttempts && temp_.empty(); ++attempt) {
        std::string name = hidden_name(name_, limit_);
        const dfs::Outcome named = folder_.name_file(held_, name);
        if (named == dfs::Outcome::done) {
            temp_ = std::move(name);
            pend(temp_.c_str());
        } else if (named == dfs::Outcome::failed) {
            break;
        }
    }
    if (temp_.empty() || !folder_.replace(temp_, name_)) {
        drop_new_file();
        return false;
    }
    pend(nullptr);
    temp_.clear();
    return true;
}

// The whole output into the file that stands under the name now (another run may have put a
// file of its own there since this one opened it): exit 0 means the destination holds it.
bool OutputFile::copy_in() {
    const dfs::Entry now = folder_.find(name_);
    dfs::FileId open;
    if (now.kind != dfs::Kind::regular) return false;
    if (!dfs::descriptor_id(held_, open) || !dfs::same_id(open, now.id)) {
        if (folder_.content(name_) == dfs::Content::s_record) return false;
        const int fd = folder_.open_existing(name_, true);
        if (fd < 0) return false;
        dfs::close_file(held_);
        held_ = fd;
    }
    if (dfs::copy_over(staged_, held_)) return true;
    // A partial copy may not stay.
    dfs::empty(held_);
    return false;
}

void OutputFile::drop_new_file() {
    if (temp_.empty()) return;
    folder_.remove(temp_.c_str());
    pend(nullptr);
    temp_.clear();
}

// The file found at the start, unchanged since: same identity, same change time.
bool OutputFile::is_older(const dfs::Entry& now) const {
    return older_ && now.kind == dfs::Kind::regular && dfs::same_id(now.id, older_->id) &&
           now.changed == older_->changed;
}

// Removes the file found under the name at the start, checked and removed under the folder's
// lock: only that file, unchanged, and only Intel HEX text or an empty file.
void OutputFile::remove_older(bool locked) {
    if (!older_) return;
    if (!locked) {
        kept_ = kKeptNoLock;
        return;
    }
    if (!is_older(folder_.find(name_))) return;  // not the file found: another run's
    const dfs::Content content = folder_.content(name_);
    if (content != dfs::Content::empty && content != dfs::Content::intel_hex) {
        kept_ = content == dfs::Content::unreadable ? kKeptUnread : kKeptNotHex;
        return;
    }
    if (kind_ == Kind::in_place) {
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
    if (kind_ == Kind::none) {
        folder_.close();
        dfs::close_file(held_);
        dfs::close_file(staged_);
        held_ = -1;
        staged_ = -1;
        return;
    }
    FolderLock lock(folder_);
    SignalsHeld held;
    if (kind_ == Kind::stream) dfs::cut_at_end(held_, stream_start_, data_end_);
    if (kind_ == Kind::replace) drop_new_file();
    if (remove_older && kind_ != Kind::stream) this->remove_older(lock.held());
    settle();
}

void OutputFile::ending() {
    if (data_end_ >= 0) return;
    data_end_ = dfs::offset_of(held_);
    if (signals_ != nullptr) signals_->cut_to_.store(data_end_);
}

// The outcome is what it is now: close everything held, and let later signals go.
void OutputFile::settle() {
    if (signals_ != nullptr) {
        signals_->name_.store(nullptr);
        signals_->folder_.store(nullptr);
        signals_->settled_.store(true);
        signals_->cut_fd_.store(-1);
    }
    dfs::close_file(held_);
    dfs::close_file(staged_);
    held_ = -1;
    staged_ = -1;
    kind_ = Kind::none;
    folder_.close();
}

// The new file's hidden name (nullptr: none), for a signal handler to remove.
void OutputFile::pend(const char* name) {
    if (signals_ == nullptr) return;
    if (name != nullptr) signals_->folder_.store(&folder_);
    signals_->name_.store(name);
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
