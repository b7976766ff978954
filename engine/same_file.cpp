#include "engine/same_file.h"

#include <filesystem>
#include <system_error>

bool same_file(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}
