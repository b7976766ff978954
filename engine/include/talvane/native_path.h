#pragma once
// File system paths from the narrow strings of the job, and back.

#include <filesystem>
#include <string>

namespace talvane {

#ifdef _WIN32
// Narrow paths are in the active code page, as the C runtime's file functions read them
// (UTF-8 under the programs' manifest); std::filesystem would take each byte as a character.
// Defined in file_system_windows.cpp.
std::filesystem::path native_path(const std::string& narrow);
std::string narrow_path(const std::filesystem::path& path);
#else
inline std::filesystem::path native_path(const std::string& narrow) {
    return narrow;
}
inline std::string narrow_path(const std::filesystem::path& path) {
    return path.string();
}
#endif

}  // namespace talvane
