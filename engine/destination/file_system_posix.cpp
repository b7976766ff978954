// The destination's file system on POSIX systems: every step relative to the folder's
// descriptor; the folder's lock and new files' locks with flock; identity by device and inode,
// change time beside it.

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/destination/destination_path.h"
#include "engine/destination/file_system.h"
#include "engine/destination/posix_acl.h"

namespace talvane {

namespace destination_fs {

namespace {

#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

FileId id_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
}

// A file whose bytes stay: writing it while it is read changes what is read.
bool is_at_rest(const struct stat& st) {
    return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
}

bool source_stat(std::FILE* source, struct stat& st) {
    return source != nullptr && ::fstat(fileno(source), &st) == 0 && is_at_rest(st);
}

// Letter case folded as FAT and SMB fold it: ASCII letters only.
bool fold_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool is_type(int folder, std::initializer_list<unsigned long> types) {
    struct statfs fs {};
    if (::fstatfs(folder, &fs) != 0) return false;
    for (const unsigned long type : types) {
        if (static_cast<unsigned long>(fs.f_type) == type) return true;
    }
    return false;
}

constexpr unsigned long kFuse = 0x65735546UL;
constexpr unsigned long kCifs = 0xFF534D42UL;
constexpr unsigned long kSmb2 = 0xFE534D42UL;
constexpr unsigned long kSmb = 0x517BUL;
constexpr unsigned long kNfs = 0x6969UL;
constexpr unsigned long kNinePee = 0x01021997UL;
constexpr unsigned long kCeph = 0x00C36400UL;

// File systems that may fold letter case while giving each spelling of a name an inode number
// of its own: FUSE (fusefat, ntfs-3g, exFAT through FUSE) and SMB mounted without server
// inode numbers. Case-folding file systems of the kernel keep one inode per file.
bool folds_with_own_identities(int folder) {
    return is_type(folder, {kFuse, kCifs, kSmb2, kSmb});
}

// The names a folder holds.
std::vector<std::string> names_in(int folder) {
    std::vector<std::string> names;
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// The descriptor a name spells out: -, /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N, /proc/<this process>/fd/N; -1 for any other name.
int spelled_descriptor(const std::string& path) {
    if (path == "-" || path == "/dev/stdout") return 1;
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stderr") return 2;
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (const std::string_view prefix :
         {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
          std::string_view(own)}) {
        if (!path.starts_with(prefix)) continue;
        const char* first = path.data() + prefix.size();
        const char* last = path.data() + path.size();
        int fd = -1;
        const auto [end, ec] = std::from_chars(first, last, fd);
        if (ec == std::errc() && end == last && first != last && fd >= 0) return fd;
    }
    return -1;
}

// Append-only or immutable, where statx tells.
std::optional<bool> append_or_immutable(const struct statx& sx) {
    const std::uint64_t fixed = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    if ((sx.stx_attributes_mask & fixed) == 0) return std::nullopt;
    return (sx.stx_attributes & fixed) != 0;
}

// The same from the inode flags of `fd`, opened for reading (false where they cannot be read).
bool append_or_immutable(int fd) {
    int flags = 0;
    return fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

ssize_t read_at(int fd, char* to, std::size_t n, off_t at) {
    ssize_t got = 0;
    do {
        got = ::pread(fd, to, n, at);
    } while (got < 0 && errno == EINTR);
    return got;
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

}  // namespace

bool same_id(const FileId& a, const FileId& b) {
    return a.volume == b.volume && a.low == b.low && a.high == b.high;
}

bool Folder::open(const std::string& path) {
    close();
    fd_ = ::open(path.c_str(), kFolderFlags);
    if (fd_ < 0) return false;
    // The lock needs the folder opened for reading; a folder that cannot be read is not locked.
    lock_fd_ = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    path_ = path;
    return true;
}

void Folder::close() {
    if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
    if (fd_ >= 0) ::close(fd_);
    lock_fd_ = -1;
    fd_ = -1;
    path_.clear();
}

// flock: per open folder, so runs on threads of one process exclude each other too.
bool Folder::lock() const {
    if (lock_fd_ < 0) return false;
    for (;;) {
        if (::flock(lock_fd_, LOCK_EX) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void Folder::unlock() const {
    if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_UN);
}

bool Folder::keeps_names() const {
    struct statx sx {};
    if (::statx(fd_, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &sx) == 0) {
        if (const std::optional<bool> fixed = append_or_immutable(sx)) return *fixed;
    }
    // Where statx does not tell: the inode flags, which need the folder opened for reading.
    return append_or_immutable(lock_fd_);
}

// The locks of FUSE, network and 9p file systems are this host's, or this mount's, alone.
bool Folder::shares_locks() const {
    return !is_type(fd_, {kFuse, kCifs, kSmb2, kSmb, kNfs, kNinePee, kCeph});
}

void Folder::sync() const {
    const int fd =
        lock_fd_ >= 0 ? lock_fd_ : ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) ::fsync(fd);
    if (fd >= 0 && fd != lock_fd_) ::close(fd);
}

bool Folder::holds(const std::string& name) const {
    struct stat st {};
    return ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Folder::free_to_write(const std::string&) const {
    return true;
}

Entry Folder::find(const std::string& name) const {
    Entry e;
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return e;
    e.kind = S_ISREG(st.st_mode) ? Kind::regular : S_ISDIR(st.st_mode) ? Kind::folder : Kind::other;
    e.id = id_of(st);
    e.changed = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    e.writable = ::faccessat(fd_, name.c_str(), W_OK, 0) == 0;
    e.owner = st.st_uid;
    e.group = st.st_gid;
    e.mode = st.st_mode & 07777;
    e.links = st.st_nlink;
    // A sticky folder lets only the file's owner, the folder's owner or root replace it.
    struct stat folder {};
    const uid_t runner = ::geteuid();
    e.not_replaceable = ::fstat(fd_, &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
                        runner != 0 && st.st_uid != runner && folder.st_uid != runner;
    if (e.kind != Kind::regular) return e;
    if (keeps_names()) e.not_replaceable = true;
    // A mount point (a file bind-mounted over the name, as containers mount single files)
    // cannot be renamed over: it is written in place.
    struct statx sx {};
    if (::statx(fd_, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0) {
#ifdef STATX_ATTR_MOUNT_ROOT
        if ((sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
            (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
            e.not_replaceable = true;
        }
#endif
        if (const std::optional<bool> fixed = append_or_immutable(sx)) {
            e.fixed = *fixed;
            return e;
        }
    }
    // Where statx does not tell: the inode flags.
    const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    e.fixed = append_or_immutable(fd);
    if (fd >= 0) ::close(fd);
    return e;
}

Content Folder::content(const std::string& name) const {
    const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Content::unreadable;
    struct stat st {};
    const Content content =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? file_content(fd) : Content::unreadable;
    ::close(fd);
    return content;
}

std::size_t Folder::name_limit() const {
    const long limit = ::fpathconf(fd_, _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// The spelling the folder holds is compared with the source: a lookup under that spelling
// is the source's own when both name one folder alike. Where the folders are spelt apart too,
// a name equal but for case, on the same device, with the same size and time of change is
// taken for the source: refusing a copy of it does no harm, overwriting the source does.
bool Folder::is_case_alias(const std::string& name, std::FILE* source) const {
    struct stat src {};
    if (!source_stat(source, src) || !folds_with_own_identities(fd_)) return false;
    for (const std::string& held : names_in(fd_)) {
        struct stat st {};
        if (fold_equal(held, name) && ::fstatat(fd_, held.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_id(id_of(st), id_of(src))) {
            return true;
        }
    }
    std::array<char, PATH_MAX> link{};
    const std::string self = "/proc/self/fd/" + std::to_string(fileno(source));
    const ssize_t n = ::readlink(self.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return false;
    const std::string_view source_path(link.data(), static_cast<std::size_t>(n));
    const std::string_view source_name = source_path.substr(source_path.rfind('/') + 1);
    struct stat dst {};
    return fold_equal(source_name, name) &&
           ::fstatat(fd_, name.c_str(), &dst, AT_SYMLINK_NOFOLLOW) == 0 &&
           dst.st_dev == src.st_dev && dst.st_size == src.st_size &&
           dst.st_mtim.tv_sec == src.st_mtim.tv_sec && dst.st_mtim.tv_nsec == src.st_mtim.tv_nsec;
}

int Folder::create_unnamed() const {
#ifdef O_TMPFILE
    // Naming it later needs /proc.
    if (::access("/proc/self/fd", X_OK) != 0) return -1;
    const int fd = ::openat(fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
#else
    return -1;
#endif
}

// Locked, and still the file under the name once the lock is held: a run clearing stale files
// may have taken the name between the two.
int Folder::create_named(const std::string& name, bool& taken) const {
    const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    taken = fd < 0 && errno == EEXIST;
    if (fd < 0) return -1;
    struct stat open {};
    struct stat named {};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &open) == 0 &&
        ::fstatat(fd_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_id(id_of(open), id_of(named))) {
        return fd;
    }
    ::close(fd);
    taken = true;
    return -1;
}

Outcome Folder::name_file(int fd, const std::string& name) const {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return Outcome::done;
    return errno == EEXIST ? Outcome::taken : Outcome::failed;
}

bool Folder::replace(const std::string& from, const std::string& to, bool) const {
    return ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0;
}

bool Folder::remove(const char* name) const noexcept {
    return ::unlinkat(fd_, name, 0) == 0;
}

int Folder::open_existing(const std::string& name) const {
    return ::openat(fd_, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
}

bool Folder::in_place_elsewhere(const std::string& name) const {
    const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void Folder::remove_stale(const std::string& name, std::size_t limit) const {
    // Other views' runs hold their files under locks this one cannot see: only a file no run
    // has touched for some minutes is theirs no longer.
    const bool shared = shares_locks();
    constexpr time_t kQuiet = 5 * 60;
    for (const std::string& entry : names_in(fd_)) {
        if (!is_hidden_name_of(entry, name, limit)) continue;
        const int fd = ::openat(fd_, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        struct stat named {};
        // Locked: a live run's. The name is checked again once the lock is taken. What a run
        // leaves is Intel HEX or empty: any other file of such a name is a stranger's.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            (shared || held.st_ctime + kQuiet < ::time(nullptr)) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(fd_, entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_id(id_of(held), id_of(named))) {
            const Content content = file_content(fd);
            if (content != Content::empty && content != Content::intel_hex) {
                ::close(fd);
                continue;
            }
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

bool is_source_id(const FileId& id, std::FILE* source) {
    struct stat src {};
    return source_stat(source, src) && same_id(id_of(src), id);
}

int held_descriptor(const std::string& path) {
    const int fd = spelled_descriptor(path);
    return fd >= 0 && ::fcntl(fd, F_GETFD) != -1 ? fd : -1;
}

bool descriptor_id(int fd, FileId& id) {
    struct stat open {};
    if (::fstat(fd, &open) != 0 || !is_at_rest(open)) return false;
    id = id_of(open);
    return true;
}

bool is_open_source(int fd, std::FILE* source) {
    FileId open;
    return descriptor_id(fd, open) && is_source_id(open, source);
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

namespace {

bool in_group(gid_t group) {
    if (::getegid() == group) return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = ::getgroups(n, groups.data());
    return got > 0 &&
           std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// The value of the extended attribute `name` of `fd`; nullopt when it has none.
std::optional<std::string> attribute(int fd, const char* name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) return std::nullopt;  // grown meanwhile: asked again
    }
    return std::nullopt;
}

// The names of `fd`'s extended attributes this process may see.
std::vector<std::string> attribute_names(int fd) {
    std::vector<std::string> names;
    ssize_t size = ::flistxattr(fd, nullptr, 0);
    std::string list;
    for (int attempt = 0; attempt < 4 && size > 0; ++attempt) {
        list.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        list.clear();
        size = errno == ERANGE ? ::flistxattr(fd, nullptr, 0) : -1;
    }
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        names.emplace_back(list, at, (end == std::string::npos ? list.size() : end) - at);
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return names;
}

// Copied as coreutils copies them: not the system's own (ACLs come apart, below) nor what only
// the kernel may write.
bool copied_attribute(std::string_view name) {
    return !name.starts_with("system.") && name != "security.evm" &&
           !name.starts_with("trusted.SGI_") && !name.starts_with("xfsroot.") &&
           !name.starts_with("afs.");
}

}  // namespace

// Owner and group where this process may set them (root: always; others: a group they
// belong to); then the extended attributes that may be copied, and the access ACL or the
// permission bits. Where owner or group could not be kept, the older file's ACL (or its bits
// as one) is handed over: the former owner and group keep what they had through named
// entries, nobody gains access; where no ACL can be set, bits no wider than it. Set-user-ID,
// set-group-ID and sticky bits are never carried over.
void Folder::keep_attributes(const std::string& name, const Entry& older, int fd) const {
    if (::fchown(fd, older.owner, older.group) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), older.group) != 0) {
        // Neither: the runner's own, narrowed below.
    }
    struct stat now {};
    if (::fstat(fd, &now) != 0) return;
    const int src = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    std::optional<posix_acl::Acl> acl;
    if (src >= 0) {
        for (const std::string& attr : attribute_names(src)) {
            if (!copied_attribute(attr)) continue;
            if (const auto value = attribute(src, attr.c_str()))
                static_cast<void>(::fsetxattr(fd, attr.c_str(), value->data(), value->size(), 0));
        }
        acl = posix_acl::read(src);
        ::close(src);
    }
    const bool kept = now.st_uid == older.owner && now.st_gid == older.group;
    if (!kept) {
        // An ACL that cannot be read: the bits as one, handed over the same way.
        if (!acl) acl = posix_acl::from_mode(older.mode & 0777);
        const unsigned runner =
            posix_acl::access(*acl, older.owner, older.group, ::geteuid(), in_group);
        acl =
            posix_acl::handed_over(*acl, older.owner, older.group, now.st_uid, now.st_gid, runner);
    }
    // The kernel sets the permission bits from the ACL.
    if (acl && posix_acl::write(fd, *acl)) return;
    static_cast<void>(::fchmod(fd, kept ? older.mode & 0777 : posix_acl::mode_of(*acl)));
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

namespace {

// One lock call, tried again when a signal broke it off.
template <typename Call>
int no_eintr(Call call) {
    int r = 0;
    do {
        r = call();
    } while (r != 0 && errno == EINTR);
    return r;
}

int take_lock(int fd, FileLock lock, bool wait) {
    if (lock == FileLock::mark)
        return no_eintr([&] { return ::flock(fd, LOCK_SH | (wait ? 0 : LOCK_NB)); });
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return no_eintr([&] { return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &whole); });
}

void let_go(int fd, FileLock lock) {
    if (lock == FileLock::mark) {
        ::flock(fd, LOCK_UN);
        return;
    }
    struct flock whole {};
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &whole);
}

bool write_all(int fd, const char* from, std::size_t n, off_t at) {
    while (n > 0) {
        const ssize_t put = ::pwrite(fd, from, n, at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        from += put;
        n -= static_cast<std::size_t>(put);
        at += put;
    }
    return true;
}

// `to`'s room for `size` bytes, allocated: writing them later cannot run out of space. On
// failure the file holds what it held.
Copy reserve(int to, off_t size, off_t had) {
    if (size == 0) return Copy::done;
    if (::fallocate(to, 0, 0, size) == 0) return Copy::done;
    const int why = errno;
    // Allocated in part, the length may have grown: the bytes past the old end go again.
    struct stat now {};
    if (::fstat(to, &now) == 0 && now.st_size != had && ::ftruncate(to, had) != 0) {
        // Nothing more can be done: the bytes past the old end are zeros.
    }
    errno = why;
    return why == EOPNOTSUPP || why == ENOSYS ? Copy::unreserved : Copy::unchanged;
}

// The copy read back: `to` holds exactly `from`'s `size` bytes.
bool holds_copy(int from, int to, off_t size, char* a, char* b, std::size_t block) {
    const std::string self = "/proc/self/fd/" + std::to_string(to);
    const int back = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    bool same = back >= 0 && ::fstat(back, &st) == 0 && st.st_size == size;
    for (off_t at = 0; same && at < size;) {
        const std::size_t n = static_cast<std::size_t>(std::min<off_t>(size - at, off_t(block)));
        same = read_at(from, a, n, at) == static_cast<ssize_t>(n) &&
               read_at(back, b, n, at) == static_cast<ssize_t>(n) && std::memcmp(a, b, n) == 0;
        at += static_cast<off_t>(n);
    }
    if (back >= 0) ::close(back);
    return same;
}

}  // namespace

Outcome lock_file(int fd, FileLock lock) {
    if (take_lock(fd, lock, false) == 0) return Outcome::done;
    return errno == EWOULDBLOCK || errno == EAGAIN || errno == EACCES ? Outcome::taken
                                                                      : Outcome::failed;
}

// Looked at every 10 ms for a second, then waited for: the handlers of the signals that end
// the process run meanwhile.
bool wait_for_file(int fd, FileLock lock, const std::function<void()>& told) {
    for (int i = 0; i < 100; ++i) {
        const Outcome got = lock_file(fd, lock);
        if (got == Outcome::failed) return false;
        if (got == Outcome::done) {
            let_go(fd, lock);
            return true;
        }
        const timespec pause{0, 10000000};
        ::nanosleep(&pause, nullptr);
    }
    told();
    if (take_lock(fd, lock, true) != 0) return false;
    let_go(fd, lock);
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
    constexpr std::size_t kBlock = 1 << 16;
    std::unique_ptr<char[]> block(new (std::nothrow) char[2 * kBlock]);
    if (!block) return Copy::unchanged;
    if (const Copy reserved = reserve(to, size, before.st_size); reserved != Copy::done)
        return reserved;
    // From here on only a crash stops the copy. The first and last blocks are blanked first
    // and written last, so a copy cut short never reads as Intel HEX: its head is NUL bytes
    // until every block but the last is in, and its tail until the end.
    const off_t tail = size == 0 ? 0 : (size - 1) / off_t(kBlock) * off_t(kBlock);
    const auto copy_block = [&](off_t at) {
        const std::size_t n = static_cast<std::size_t>(std::min<off_t>(size - at, off_t(kBlock)));
        return read_at(from, block.get(), n, at) == static_cast<ssize_t>(n) &&
               write_all(to, block.get(), n, at);
    };
    std::memset(block.get(), 0, kBlock);
    bool ok = ::ftruncate(to, size) == 0 &&
              write_all(to, block.get(),
                        static_cast<std::size_t>(std::min<off_t>(size, off_t(kBlock))), 0) &&
              write_all(to, block.get(), static_cast<std::size_t>(size - tail), tail);
    for (off_t at = off_t(kBlock); ok && at < tail; at += off_t(kBlock)) ok = copy_block(at);
    ok = ok && (size == 0 || copy_block(0)) && (tail == 0 || copy_block(tail));
    ok = ok && sync_file(to) &&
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

Content descriptor_content(int fd) {
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags == -1 || (flags & O_APPEND) != 0)
        return Content::other;
    // From the file's start, whatever the offset: writing from there on destroys what follows.
    // Read through /proc where the descriptor is open for writing only; a file that cannot be
    // read that way may hold anything.
    if ((flags & O_ACCMODE) == O_RDWR) return file_content(fd);
    if (st.st_size == 0) return Content::empty;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int read_fd = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (read_fd < 0) return Content::unreadable;
    const Content content = file_content(read_fd);
    ::close(read_fd);
    return content;
}

bool cut_at_end(int fd, std::int64_t from, std::int64_t to) {
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags == -1 || (flags & O_APPEND) != 0)
        return true;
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

namespace {
// Per thread, as the signal mask is.
thread_local int held_depth = 0;
thread_local sigset_t held_saved;
}  // namespace

SignalsHeld::SignalsHeld() {
    if (held_depth++ > 0) return;
    sigset_t set;
    sigemptyset(&set);
    for (const int* sig = ending_signals(); *sig != 0; ++sig) sigaddset(&set, *sig);
    pthread_sigmask(SIG_BLOCK, &set, &held_saved);
}

SignalsHeld::~SignalsHeld() {
    if (--held_depth == 0) pthread_sigmask(SIG_SETMASK, &held_saved, nullptr);
}

}  // namespace talvane
