// The floor for replacing a file safely, to time mot2hex against: the new content goes into
// an unnamed file in the destination's folder, synced, which then takes the destination's
// name; the folder is synced after, so that a power cut leaves the old or the whole new file.
// usage: replace_floor CONTENT DESTINATION   (Linux)

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: replace_floor CONTENT DESTINATION\n", stderr);
        return 2;
    }
    const std::filesystem::path dst = argv[2];
    const int in = open(argv[1], O_RDONLY);
    const std::string folder = dst.parent_path().empty() ? "." : dst.parent_path().string();
    const int out = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0644);
    if (in < 0 || out < 0) return 1;
    std::vector<char> block(std::size_t{1} << 16);
    for (;;) {
        const ssize_t n = read(in, block.data(), block.size());
        if (n < 0) return 1;
        if (n == 0) break;
        if (write(out, block.data(), static_cast<std::size_t>(n)) != n) return 1;
    }
    const std::string fd_path = "/proc/self/fd/" + std::to_string(out);
    const std::string temp = folder + "/.replace_floor." + std::to_string(getpid());
    if (fdatasync(out) != 0) return 1;
    if (linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) return 1;
    if (close(out) != 0 || std::rename(temp.c_str(), dst.c_str()) != 0) return 1;
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir < 0 || fsync(dir) != 0) return 1;
    close(dir);
    close(in);
    return 0;
}
