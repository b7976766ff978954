#include "engine/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

#include "engine/destination_path.h"

namespace fs = std::filesystem;

namespace {

// The hidden name of the new file, read by signal handlers.
std::atomic<const char*> pending{nullptr};

}  // namespace

std::FILE* OutputFile::open(const std::string& path) {
    discard();
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // A device or FIFO is written in place; a folder cannot be opened for writing.
    if (exists && !S_ISREG(st.st_mode)) return std::fopen(path.c_str(), "w");
    if (exists && ::access(path.c_str(), W_OK) != 0) return nullptr;
    target_ = follow_links(path);
    // A file that cannot be named by following the links (such as /dev/stdout) is written
    // in place.
    struct stat named {};
    if (exists && (::stat(target_.c_str(), &named) != 0 || named.st_dev != st.st_dev ||
                   named.st_ino != st.st_ino)) {
        return std::fopen(path.c_str(), "w");
    }

    replacing_ = exists;
    const auto mode = static_cast<unsigned>(st.st_mode & 07777);
    int fd = open_unnamed(mode);
    if (fd < 0) fd = open_named(mode);
    if (fd < 0) return exists ? std::fopen(path.c_str(), "w") : nullptr;
    std::FILE* f = ::fdopen(fd, "w");
    if (f == nullptr) {
        ::close(fd);
        discard();
    }
    return f;
}

// A file with no name until it is linked in (Linux). The stream gets a second descriptor,
// so that this one keeps the file while the stream is closed.
int OutputFile::open_unnamed([[maybe_unused]] unsigned mode) {
#ifdef O_TMPFILE
    // Linking it in needs /proc.
    if (::access("/proc/self/fd", X_OK) != 0) return -1;
    const std::string folder = fs::path(target_).parent_path().string();
    unnamed_ =
        ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (unnamed_ < 0) return -1;
    const int fd = ::dup(unnamed_);
    if (fd < 0 || (replacing_ && ::fchmod(fd, static_cast<mode_t>(mode)) != 0)) {
        if (fd >= 0) ::close(fd);
        discard();
        return -1;
    }
    return fd;
#else
    return -1;
#endif
}

// A new file under a hidden name in the destination's folder.
int OutputFile::open_named(unsigned mode) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = hidden_name(target_);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            set_temp(std::move(name));
            if (replacing_ && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
                ::close(fd);
                discard();
                return -1;
            }
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

void OutputFile::set_temp(std::string name) {
    temp_ = std::move(name);
    pending.store(temp_.c_str());
}

bool OutputFile::commit() {
    if (unnamed_ >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(unnamed_);
        bool linked = false;
        for (int attempt = 0; attempt < 16 && !linked; ++attempt) {
            std::string name = hidden_name(target_);
            linked =
                ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
            if (linked) set_temp(std::move(name));
            if (!linked && errno != EEXIST) break;
        }
        ::close(unnamed_);
        unnamed_ = -1;
        if (!linked) return false;
    }
    if (temp_.empty()) return true;  // written in place
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        discard();
        return false;
    }
    pending.store(nullptr);
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    if (unnamed_ >= 0) ::close(unnamed_);
    unnamed_ = -1;
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        pending.store(nullptr);
        temp_.clear();
    }
}

void discard_pending_output() noexcept {
    if (const char* name = pending.load()) ::unlink(name);
}
