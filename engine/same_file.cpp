#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/destination/file_system.h"
#include "talvane/front_end.h"
#include "talvane/native_path.h"

namespace talvane {

bool same_file(const std::string& a, const std::string& b) {
    // "-" is standard input or output: the run compares what is open.
    if (a == "-" || b == "-") return false;
    if (a == b) return true;
    std::error_code ec;
    return std::filesystem::equivalent(native_path(a), native_path(b), ec) && !ec;
}

bool holds_s_records(const std::string& path) {
    if (path == "-") return false;
    std::error_code ec;
    // Never a FIFO or device: opening one could wait, or take what another reads.
    if (!std::filesystem::is_regular_file(native_path(path), ec) || ec) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char head[destination_fs::kContentHead] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return destination_fs::classify_content(head, static_cast<std::ptrdiff_t>(n)) ==
           destination_fs::Content::s_record;
}

}  // namespace talvane
