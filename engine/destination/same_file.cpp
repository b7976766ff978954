#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/destination/native_path.h"
#include "engine/front_end.h"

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
    std::ifstream file(native_path(path), std::ios::binary);
    char head[4] = {};
    if (!file.read(head, sizeof head)) return false;
    const auto hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    };
    return head[0] == 'S' && head[1] >= '0' && head[1] <= '9' && hex(head[2]) && hex(head[3]);
}
