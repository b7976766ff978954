// clang-format off
#include <windows.h>
#include <shellapi.h>  // needs windows.h first
// clang-format on

#include <QDir>

#include "ui/desktop_open.h"

namespace mavo_winp {

DesktopOpen open_with_desktop(const QString& path) {
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    // Values above 32 are a success; the rest are error codes cast to HINSTANCE.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32) return DesktopOpen::Opened;
    if (result == SE_ERR_NOASSOC || GetLastError() == ERROR_NO_ASSOCIATION)
        return DesktopOpen::NoOpener;
    return DesktopOpen::Failed;
}

}  // namespace mavo_winp
