/*
 * Converts paths between narrow strings in the system's ANSI code page and wide filesystem paths,
 * both ways. Each function first asks Windows for the converted length, then converts into a
 * buffer of exactly that size. Empty input returns empty without any call.
 */
#include <windows.h>

#include "talvane/native_path.h"

namespace talvane {

std::filesystem::path native_path(const std::string& narrow) {
    if (narrow.empty()) return {};
    const int size = static_cast<int>(narrow.size());
    // An explicit length excludes the terminator, so n counts only the characters.
    const int n = MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, narrow.data(), size, wide.data(), n);
    return wide;
}

std::string narrow_path(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, narrow.data(), n, nullptr, nullptr);
    return narrow;
}

}  // namespace talvane
