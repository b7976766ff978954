#pragma once
// Runs one conversion in this process and collects everything it leaves behind.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "talvane/convert.h"

// Test names and failure reports name the mode.
inline const char* mode_name(talvane::ConvertMode mode) {
    return mode == talvane::ConvertMode::bit8 ? "Bit8" : "Bit16";
}
inline void PrintTo(talvane::ConvertMode mode, std::ostream* os) {
    *os << mode_name(mode);
}

namespace talvane_test {

using Mode = talvane::ConvertMode;

struct RunResult {
    std::string log;      // what the run logged
    std::string message;  // the outcome's message
    talvane::ErrCode code = talvane::ErrCode::none;
    std::int32_t level = 0;
    std::string detail;
    std::int32_t count = 0;  // lines handled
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

// Runs the job with its log sent to a file of its own; `log` receives what it logged.
talvane::ConvertOutcome convert_logged(talvane::ConvertJob job, std::string& log);
// Converts between the given paths in the mode.
RunResult run_mode(Mode mode, const std::string& src, const std::string& dst);

// The outcome names its error: the message is the code's text in the table, the detail in
// parentheses (8BIT words its 308 its own way), and the level is the code's.
void expect_table_error(Mode mode, const RunResult& r);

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
