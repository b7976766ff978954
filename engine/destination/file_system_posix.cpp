// The destination's file system on Linux: every step relative to the folder's descriptor; the
// folder's lock and new files' locks with flock; identity by device and inode, change time
// beside it.

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/limits.h>
#include <linux/magic.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/destination/file_system.h"
#include "engine/destination/posix_acl.h"

namespace talvane {

namespace destination_fs {

namespace {

constexpr int kReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

FileId id_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
}

// A file whose bytes stay: writing it while it is read changes what is read.
bool is_at_rest(const struct stat& st) {
    return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
}

bool stat_name(int folder, const char* name, struct stat& st) {
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool still_named(int fd, int folder, const char* name) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && stat_name(folder, name, named) &&
           same_id(id_of(open), id_of(named));
}

std::string proc_path(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The open file of `fd` opened again for reading (through /proc: `fd` may write only).
int reopen_to_read(int fd) {
    return ::open(proc_path(fd).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// Letter case folded as FAT and SMB fold it: ASCII letters only.
bool fold_equal(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, {}, lower, lower);
}

bool is_type(int folder, std::initializer_list<unsigned long> types) {
    struct statfs fs {};
    return ::fstatfs(folder, &fs) == 0 &&
           std::ranges::find(types, static_cast<unsigned long>(fs.f_type)) != types.end();
}

std::vector<std::string> names_in(int folder) {
    std::vector<std::string> names;
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dir == nullptr) {
        close_file(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// Append-only or immutable: from statx where it tells, else from the inode flags of `fd`
// (opened for reading); nullopt where neither tells.
std::optional<bool> append_or_immutable(const struct statx& sx, int fd) {
    constexpr std::uint64_t kFixed = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    if ((sx.stx_attributes_mask & kFixed) != 0) return (sx.stx_attributes & kFixed) != 0;
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return std::nullopt;
    return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// One call, tried again when a signal broke it off.
template <typename Call>
auto no_eintr(Call call) {
    decltype(call()) r = 0;
    do {
        r = call();
    } while (r < 0 && errno == EINTR);
    return r;
}

ssize_t read_at(int fd, char* to, std::size_t n, off_t at) {
    return no_eintr([&] { return ::pread(fd, to, n, at); });
}

// What the regular file `fd` reads holds, judged from its start. Blank lines that fill the
// first block are read past to the first other character, and a record the block's end cuts
// is read again whole: S-records after them are S-records still.
Content file_content(int fd) {
    std::array<char, kContentHead> head{};
    ssize_t n = read_at(fd, head.data(), head.size(), 0);
    const Content content = classify_content(head.data(), n);
    if (content != Content::other || n < static_cast<ssize_t>(head.size())) return content;
    for (off_t base = 0;;) {
        const std::ptrdiff_t first = content_start(head.data(), n, base == 0);
        if (first != n) {
            // Judged whole already.
            if (base == 0 && n - first >= 4) return content;
            const ssize_t m = read_at(fd, head.data(), head.size(), base + first);
            return classify_content(head.data(), m) == Content::s_record ? Content::s_record
                                                                         : Content::other;
        }
        base += n;
        n = read_at(fd, head.data(), head.size(), base);
        if (n <= 0) return content;
    }
}

// What the regular file `fd` holds, closing `fd`; unreadable when it is none.
Content content_closing(int fd) {
    if (fd < 0) return Content::unreadable;
    struct stat st {};
    const Content content =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? file_content(fd) : Content::unreadable;
    ::close(fd);
    return content;
}

// True when `fd` writes over a regular file (it does not append); `st` and `flags` its.
bool writes_over(int fd, struct stat& st, int& flags) {
    flags = ::fcntl(fd, F_GETFL);
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flags != -1 && (flags & O_APPEND) == 0;
}

// Copied as coreutils copies them: not the system's own (ACLs come apart, below) nor what only
// the kernel may write.
bool copied_attribute(std::string_view name) {
    return !name.starts_with("system.") && name != "security.evm" &&
           !name.starts_with("trusted.SGI_") && !name.starts_with("xfsroot.") &&
           !name.starts_with("afs.");
}

// The extended attributes of `from` that may be copied, set on `to`. The kernel keeps their
// names and each value within 64 KiB: one read each.
void copy_attributes(int from, int to) {
    const std::unique_ptr<char[]> names(new char[XATTR_LIST_MAX + 1]);
    const std::unique_ptr<char[]> value(new char[XATTR_SIZE_MAX]);
    const ssize_t n = std::max<ssize_t>(::flistxattr(from, names.get(), XATTR_LIST_MAX), 0);
    names[n] = '\0';
    // Each name ends with a NUL byte.
    for (const char* name = names.get(); name < names.get() + n; name += std::strlen(name) + 1) {
        const ssize_t size =
            copied_attribute(name) ? ::fgetxattr(from, name, value.get(), XATTR_SIZE_MAX) : -1;
        if (size >= 0) static_cast<void>(::fsetxattr(to, name, value.get(), size, 0));
    }
}

// Takes the lock (`take`) or lets it go; waits for it with `wait`.
int lock_call(int fd, FileLock lock, bool take, bool wait) {
    if (lock == FileLock::mark) {
        const int how = (take ? LOCK_SH : LOCK_UN) | (wait ? 0 : LOCK_NB);
        return no_eintr([&] { return ::flock(fd, how); });
    }
    struct flock whole {};
    whole.l_type = take ? F_WRLCK : F_UNLCK;
    whole.l_whence = SEEK_SET;
    return no_eintr([&] { return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &whole); });
}

// The lock call failed as another holder has it: EWOULDBLOCK (flock), EAGAIN or EACCES (fcntl).
bool held_elsewhere() {
    return errno == EWOULDBLOCK || errno == EAGAIN || errno == EACCES;
}

bool write_all(int fd, const char* from, std::size_t n, off_t at) {
    while (n > 0) {
        const ssize_t put = no_eintr([&] { return ::pwrite(fd, from, n, at); });
        if (put <= 0) return false;
        from += put;
        n -= static_cast<std::size_t>(put);
        at += put;
    }
    return true;
}

// `to`'s room for `size` bytes, allocated: writing them later cannot run out of space. On
// failure the file holds what it held, and errno says why.
bool reserve(int to, off_t size, off_t had) {
    if (size == 0 || ::fallocate(to, 0, 0, size) == 0) return true;
    const int why = errno;
    // Allocated in part, the length may have grown: the bytes past the old end go again.
    struct stat now {};
    if (::fstat(to, &now) == 0 && now.st_size != had && ::ftruncate(to, had) != 0) {
        // Nothing more can be done: the bytes past the old end are zeros.
    }
    errno = why;
    return false;
}

// The copy read back: `to` holds exactly `from`'s `size` bytes.
bool holds_copy(int from, int to, off_t size, char* a, char* b, off_t block) {
    const int back = reopen_to_read(to);
    struct stat st {};
    bool same = back >= 0 && ::fstat(back, &st) == 0 && st.st_size == size;
    for (off_t at = 0; same && at < size; at += block) {
        const auto n = static_cast<std::size_t>(std::min(size - at, block));
        same = read_at(from, a, n, at) == static_cast<ssize_t>(n) &&
               read_at(back, b, n, at) == static_cast<ssize_t>(n) && std::memcmp(a, b, n) == 0;
    }
    close_file(back);
    return same;
}

// Per thread, as the signal mask is.
thread_local int held_depth = 0;
thread_local sigset_t held_saved;

}  // namespace

bool same_id(const FileId& a, const FileId& b) {
    return a.volume == b.volume && a.low == b.low && a.high == b.high;
}

bool Folder::open(const std::string& path) {
    close();
    fd_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return false;
    // The lock needs the folder opened for reading; a folder that cannot be read is not locked,
    // nor are its inode flags read where statx does not tell them.
    lock_fd_ = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct statx sx {};
    ::statx(fd_, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &sx);
    keeps_names_ = append_or_immutable(sx, lock_fd_);
    path_ = path;
    return true;
}

void Folder::close() {
    close_file(std::exchange(lock_fd_, -1));  // releases the lock
    close_file(std::exchange(fd_, -1));
    locked_ = false;
    path_.clear();
}

// flock: per open folder, so runs on threads of one process exclude each other too.
bool Folder::lock() const {
    locked_ = lock_fd_ >= 0 && no_eintr([&] { return ::flock(lock_fd_, LOCK_EX); }) == 0;
    return locked_;
}

void Folder::unlock() const {
    if (locked_) ::flock(lock_fd_, LOCK_UN);
    locked_ = false;
}

// The locks of FUSE, network and 9p file systems are this host's, or this mount's, alone.
bool Folder::shares_locks() const {
    return !is_type(fd_, {FUSE_SUPER_MAGIC, CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC, SMB_SUPER_MAGIC,
                          NFS_SUPER_MAGIC, V9FS_MAGIC, CEPH_SUPER_MAGIC});
}

bool Folder::free_to_write(const std::string&) const {
    return true;
}

Entry Folder::find(const std::string& name) const {
    Entry e;
    struct statx sx {};
    if (::statx(fd_, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) != 0) return e;
    const mode_t mode = sx.stx_mode;
    e.kind = S_ISREG(mode) ? Kind::regular : S_ISDIR(mode) ? Kind::folder : Kind::other;
    e.id = {makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino, 0};
    e.changed = std::int64_t(sx.stx_ctime.tv_sec) * 1000000000 + sx.stx_ctime.tv_nsec;
    e.writable = ::faccessat(fd_, name.c_str(), W_OK, 0) == 0;
    e.links = sx.stx_nlink;
    // A sticky folder lets only the file's owner, the folder's owner or root replace it.
    struct stat folder {};
    const uid_t runner = ::geteuid();
    e.not_replaceable = ::fstat(fd_, &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
                        runner != 0 && sx.stx_uid != runner && folder.st_uid != runner;
    if (e.kind != Kind::regular) return e;
    // A mount point (a file bind-mounted over the name, as containers mount single files)
    // cannot be renamed over: it is written in place.
    if (keeps_names_.value_or(false) ||
        (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
        e.not_replaceable = true;
    std::optional<bool> fixed = append_or_immutable(sx, -1);
    if (!fixed) {
        const int fd = ::openat(fd_, name.c_str(), kReadFlags);
        fixed = append_or_immutable(sx, fd);
        close_file(fd);
    }
    if (fixed.value_or(false)) e.writable = false;
    return e;
}

Content Folder::content(const std::string& name) const {
    return content_closing(::openat(fd_, name.c_str(), kReadFlags));
}

std::size_t Folder::name_limit() const {
    const long limit = ::fpathconf(fd_, _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// Each spelling the folder holds is compared with the source. Where the folders are spelt
// apart too, a name equal but for case, on the same device, with the same size and time of
// change is taken for the source: refusing a copy of it does no harm, overwriting it does.
// Case-folding file systems of the kernel keep one inode a file; FUSE (fusefat, ntfs-3g,
// exFAT) and SMB without server inode numbers give each spelling its own.
bool Folder::is_case_alias(const std::string& name, std::FILE* source) const {
    struct stat src {};
    if (source == nullptr || ::fstat(fileno(source), &src) != 0 || !is_at_rest(src) ||
        !is_type(fd_, {FUSE_SUPER_MAGIC, CIFS_SUPER_MAGIC, SMB2_SUPER_MAGIC, SMB_SUPER_MAGIC}))
        return false;
    for (const std::string& held : names_in(fd_)) {
        struct stat st {};
        if (fold_equal(held, name) && stat_name(fd_, held.c_str(), st) &&
            same_id(id_of(st), id_of(src))) {
            return true;
        }
    }
    std::error_code ec;
    const std::string source_name =
        std::filesystem::read_symlink(proc_path(fileno(source)), ec).filename();
    struct stat dst {};
    return !ec && fold_equal(source_name, name) && stat_name(fd_, name.c_str(), dst) &&
           dst.st_dev == src.st_dev && dst.st_size == src.st_size &&
           dst.st_mtim.tv_sec == src.st_mtim.tv_sec && dst.st_mtim.tv_nsec == src.st_mtim.tv_nsec;
}

int Folder::create_unnamed() const {
    // Naming it later needs /proc.
    if (::access("/proc/self/fd", X_OK) != 0) return -1;
    const int fd = ::openat(fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 || ::flock(fd, LOCK_EX) == 0) return fd;
    ::close(fd);
    return -1;
}

// Locked, empty, and still the file under the name once the lock is held: a run clearing stale
// files may have taken the name between the two.
int Folder::create_named(const std::string& name, bool& taken) const {
    int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    taken = fd < 0 && errno == EEXIST;
    if (taken) fd = ::openat(fd_, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 &&
        S_ISREG(st.st_mode) && st.st_size == 0 && still_named(fd, fd_, name.c_str())) {
        taken = false;
        return fd;
    }
    if (fd >= 0) taken = true;
    close_file(fd);
    return -1;
}

bool Folder::name_file(int fd, const std::string& name, bool& taken) const {
    if (::linkat(AT_FDCWD, proc_path(fd).c_str(), fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    taken = errno == EEXIST;
    return false;
}

// A folder is synced through a descriptor that may read it: one that cannot be read is not.
bool Folder::replace(const std::string& from, const std::string& to, bool durable) const {
    if (::renameat(fd_, from.c_str(), fd_, to.c_str()) != 0) return false;
    if (durable && lock_fd_ >= 0) ::fsync(lock_fd_);
    return true;
}

bool Folder::remove(const char* name) const noexcept {
    return ::unlinkat(fd_, name, 0) == 0;
}

int Folder::open_existing(const std::string& name) const {
    return ::openat(fd_, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
}

bool Folder::in_place_elsewhere(const std::string& name) const {
    const int fd = ::openat(fd_, name.c_str(), kReadFlags);
    const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close_file(fd);
    return held;
}

// Locked: a live run's (the name is checked again once locked). What a run leaves is Intel HEX
// or empty: any other file of such a name is a stranger's. Other views' locks are not seen.
void Folder::remove_stale(const std::string& name, std::size_t limit) const {
    const bool shared = shares_locks();
    constexpr time_t kQuiet = 5 * 60;
    for (const std::string& entry : names_in(fd_)) {
        if (!is_hidden_name_of(entry, name, limit)) continue;
        const int fd = ::openat(fd_, entry.c_str(), kReadFlags);
        if (fd < 0) continue;
        struct stat held {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            (shared || held.st_ctime + kQuiet < ::time(nullptr)) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, fd_, entry.c_str())) {
            const Content content = file_content(fd);
            if (content == Content::empty || content == Content::intel_hex)
                ::unlinkat(fd_, entry.c_str(), 0);
        }
        ::close(fd);
    }
}

bool path_id(const std::string& path, FileId& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    id = id_of(st);
    return true;
}

// /dev/stdin too.
int held_descriptor(const std::string& path) {
    int fd = path == "-" || path == "/dev/stdout" ? 1
             : path == "/dev/stdin"               ? 0
             : path == "/dev/stderr"              ? 2
                                                  : -1;
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (const std::string_view prefix :
         {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
          std::string_view(own)}) {
        const char* last = path.data() + path.size();
        int n = -1;  // kept where no number stands there whole
        if (path.starts_with(prefix) &&
            std::from_chars(path.data() + prefix.size(), last, n).ptr == last)
            fd = n;
    }
    return fd >= 0 && ::fcntl(fd, F_GETFD) != -1 ? fd : -1;
}

bool descriptor_id(int fd, FileId& id) {
    struct stat open {};
    if (::fstat(fd, &open) != 0 || !is_at_rest(open)) return false;
    id = id_of(open);
    return true;
}

bool shares_file(int fd, int other) {
    if (fd == other) return true;
    struct stat a {};
    struct stat b {};
    return ::fstat(fd, &a) == 0 && ::fstat(other, &b) == 0 && !S_ISCHR(a.st_mode) &&
           same_id(id_of(a), id_of(b));
}

std::FILE* adopt_stream(int fd) {
    return fd < 0 ? nullptr : ::fdopen(fd, "w");
}

int duplicate(int fd) {
    return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

void close_file(int fd) {
    if (fd >= 0) ::close(fd);
}

// Owner and group where they may be set (root: always; others: a group they belong to). Where
// they could not be kept, the older file's ACL (or its bits as one) is handed over; where no
// ACL can be set, bits no wider than it. Set-user-ID, set-group-ID and sticky bits never pass.
void Folder::keep_attributes(const std::string& name, int fd) const {
    const int src = ::openat(fd_, name.c_str(), kReadFlags);
    struct stat older {};
    if (src < 0 || ::fstat(src, &older) != 0) {
        close_file(src);
        return;
    }
    if (::fchown(fd, older.st_uid, older.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), older.st_gid) != 0) {
        // Neither: the runner's own, narrowed below.
    }
    copy_attributes(src, fd);
    std::optional<posix_acl::Acl> acl = posix_acl::read(src);
    ::close(src);
    struct stat now {};
    if (::fstat(fd, &now) != 0) return;
    const unsigned mode = older.st_mode & 0777;
    const bool kept = now.st_uid == older.st_uid && now.st_gid == older.st_gid;
    if (!kept) {
        // An ACL that cannot be read: the bits as one, handed over the same way.
        if (!acl) acl = posix_acl::from_mode(mode);
        const unsigned runner =
            posix_acl::access(*acl, older.st_uid, older.st_gid, ::geteuid(),
                              [](std::uint32_t g) { return ::group_member(g) != 0; });
        acl = posix_acl::handed_over(*acl, older.st_uid, older.st_gid, now.st_uid, now.st_gid,
                                     runner);
    }
    // The kernel sets the permission bits from the ACL.
    if (acl && posix_acl::write(fd, *acl)) return;
    static_cast<void>(::fchmod(fd, kept ? mode : posix_acl::mode_of(*acl)));
}

int create_staging(std::string& name) {
    const char* env = std::getenv("TMPDIR");
    std::string folder = env != nullptr && *env != '\0' ? env : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    name = folder + (folder == "/" ? "" : "/") + "talvane-XXXXXX";
    // Unnamed where the file system makes such files: nothing to remove, however the run ends.
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (unnamed >= 0) return unnamed;
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

bool lock_file(int fd, FileLock lock) {
    return lock_call(fd, lock, true, false) == 0 || !held_elsewhere();
}

// Looked at every 10 ms for a second, then waited for: the handlers of the signals that end
// the process run meanwhile.
bool wait_for_file(int fd, FileLock lock, const std::function<void()>& told) {
    for (int i = 0; i < 100; ++i) {
        if (lock_call(fd, lock, true, false) == 0) {
            lock_call(fd, lock, false, false);
            return true;
        }
        if (!held_elsewhere()) return false;
        const timespec pause{0, 10000000};
        ::nanosleep(&pause, nullptr);
    }
    told();
    if (lock_call(fd, lock, true, true) != 0) return false;
    lock_call(fd, lock, false, false);
    return true;
}

bool sync_file(int fd) {
    return no_eintr([&] { return ::fdatasync(fd); }) == 0;
}

Copy copy_over(int from, int to, bool check) {
    struct stat st {};
    struct stat before {};
    if (::fstat(from, &st) != 0 || ::fstat(to, &before) != 0) return Copy::unchanged;
    const off_t size = st.st_size;
    constexpr off_t kBlock = 1 << 16;
    std::unique_ptr<char[]> block(new (std::nothrow) char[2 * kBlock]);
    if (!block) return Copy::unchanged;
    if (!reserve(to, size, before.st_size)) return Copy::unchanged;
    // From here on only a crash stops the copy. The first and last blocks are blanked first
    // and written last, so a copy cut short never reads as Intel HEX: its head is NUL bytes
    // until every block but the last is in, and its tail until the end.
    const off_t tail = size == 0 ? 0 : (size - 1) / kBlock * kBlock;
    const auto length = [&](off_t at) {
        return static_cast<std::size_t>(std::min(size - at, kBlock));
    };
    const auto copy_block = [&](off_t at) {
        return read_at(from, block.get(), length(at), at) == static_cast<ssize_t>(length(at)) &&
               write_all(to, block.get(), length(at), at);
    };
    std::memset(block.get(), 0, kBlock);
    bool ok = ::ftruncate(to, size) == 0 && write_all(to, block.get(), length(0), 0) &&
              write_all(to, block.get(), length(tail), tail);
    for (off_t at = kBlock; ok && at < tail; at += kBlock) ok = copy_block(at);
    ok = ok && (size == 0 || copy_block(0)) && (tail == 0 || copy_block(tail)) && sync_file(to) &&
         (!check || holds_copy(from, to, size, block.get(), block.get() + kBlock, kBlock));
    if (!ok) {
        // A partial copy may not stay.
        empty(to);
        return Copy::cut;
    }
    // The change time must move on, so that a failing run that found the file before does not
    // take it for the file it found: within one tick of the clock it is stamped again.
    struct stat after {};
    for (int i = 0;
         i < 1000 && ::fstat(to, &after) == 0 && after.st_ctim.tv_sec == before.st_ctim.tv_sec &&
         after.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
         ++i) {
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
        static_cast<void>(::fchmod(to, after.st_mode & 07777));
    }
    return Copy::done;
}

// Read through /proc where the descriptor is open for writing only; a file that cannot be read
// that way may hold anything.
Content descriptor_content(int fd) {
    struct stat st {};
    int flags = 0;
    if (!writes_over(fd, st, flags)) return Content::other;
    if ((flags & O_ACCMODE) == O_RDWR) return file_content(fd);
    if (st.st_size == 0) return Content::empty;
    return content_closing(reopen_to_read(fd));
}

bool cut_at_end(int fd, std::int64_t from, std::int64_t to) {
    struct stat st {};
    int flags = 0;
    if (!writes_over(fd, st, flags)) return true;
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || at <= from) return true;
    if (to > from && to < at) at = static_cast<off_t>(to);
    return at >= st.st_size || ::ftruncate(fd, at) == 0;
}

std::int64_t offset_of(int fd) {
    return ::lseek(fd, 0, SEEK_CUR);
}

bool empty(int fd) noexcept {
    return ::ftruncate(fd, 0) == 0;
}

}  // namespace destination_fs

const int* ending_signals() {
    // Every catchable signal whose default ends the process, but XFSZ and PIPE (write failures)
    // and the faults a program raises on itself (SEGV, BUS, FPE, ILL, TRAP, ABRT).
    static const std::vector<int> signals = [] {
        std::vector<int> v{SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGALRM, SIGUSR1,
                           SIGUSR2, SIGVTALRM, SIGPROF, SIGIO,   SIGXCPU, SIGSYS};
#ifdef SIGPWR
        v.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
        v.push_back(SIGSTKFLT);
#endif
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) v.push_back(sig);
        v.push_back(0);
        return v;
    }();
    return signals.data();
}

SignalsHeld::SignalsHeld() {
    if (destination_fs::held_depth++ > 0) return;
    sigset_t set;
    sigemptyset(&set);
    for (const int* sig = ending_signals(); *sig != 0; ++sig) sigaddset(&set, *sig);
    pthread_sigmask(SIG_BLOCK, &set, &destination_fs::held_saved);
}

SignalsHeld::~SignalsHeld() {
    if (--destination_fs::held_depth == 0)
        pthread_sigmask(SIG_SETMASK, &destination_fs::held_saved, nullptr);
}

}  // namespace talvane
