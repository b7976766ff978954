#pragma once
// Runs one conversion in this process and collects everything it leaves behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace talvane_test {

enum class Mode { bit8, bit16 };

inline const char* mode_name(Mode mode) {
    return mode == Mode::bit8 ? "Bit8" : "Bit16";
}
inline void PrintTo(Mode mode, std::ostream* os) {
    *os << mode_name(mode);
}

struct RunResult {
    std::string log;         // what the run wrote to standard output
    std::string cmesage;     // the kept message
    std::int32_t count = 0;  // g_m_nLineCount after the run
    bool dest_exists = false;
    std::string dest;  // the destination's text when it exists as a regular file
};

// A fresh folder, removed with everything in it at the end of its scope.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(std::string_view name) const { return (path_ / name).string(); }
    // Converts `source` from in.mot into out.HEX inside this folder.
    RunResult convert(Mode mode, std::string_view source) const;
    std::string source() const { return file("in.mot"); }
    std::string dest() const { return file("out.HEX"); }

  private:
    std::filesystem::path path_;
};

// Fills the job and calls the mode's entry function.
void run_job(Mode mode, const std::string& src, const std::string& dst);
// What `run` writes to file descriptor 1.
std::string captured_log(const std::function<void()>& run);
// Runs the mode's entry function on the given paths, capturing file descriptor 1.
RunResult run_mode(Mode mode, const std::string& src, const std::string& dst);

void write_file(const std::string& path, std::string_view text);
std::string read_file(const std::string& path);
// Intel HEX lines as the converter writes them: each followed by the platform's line end.
std::string hex_text(const std::vector<std::string>& lines);

std::string banner(Mode mode);
// The whole log of a run that ended with `message`.
std::string abort_log(Mode mode, std::string_view message);
// The whole log of a run without error.
std::string completed_log(Mode mode);

// Number of file descriptors this process holds open.
int open_fd_count();

}  // namespace talvane_test
