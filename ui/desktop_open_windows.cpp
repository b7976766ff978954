// clang-format off
#include <windows.h>
#include <shellapi.h>  // needs windows.h first
// clang-format on

#include <QDir>
#include <algorithm>
#include <string>

#include "desktop_open.h"

namespace mavo_winp {

namespace {

// HTML Help, like other openers that take ANSI paths, cannot open a file whose path leaves the
// system's code page: such a path goes as its short (8.3) form where the volume has one.
std::wstring opener_path(const QString& path) {
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    if (std::all_of(file.begin(), file.end(), [](wchar_t c) { return c < 0x80; })) return file;
    const DWORD size = GetShortPathNameW(file.c_str(), nullptr, 0);
    if (size == 0) return file;
    std::wstring short_path(size, L'\0');
    const DWORD length = GetShortPathNameW(file.c_str(), short_path.data(), size);
    if (length == 0 || length >= size) return file;
    short_path.resize(length);
    return short_path;
}

}  // namespace

DesktopOpen open_with_desktop(const QString& path) {
    const std::wstring file = opener_path(path);
    // Values above 32 are a success; the rest are error codes cast to HINSTANCE.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32) return DesktopOpen::Opened;
    if (result == SE_ERR_NOASSOC || GetLastError() == ERROR_NO_ASSOCIATION)
        return DesktopOpen::NoOpener;
    return DesktopOpen::Failed;
}

}  // namespace mavo_winp
