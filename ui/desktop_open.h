#pragma once
// Hands a file to the desktop's own opener and reports what became of it.

#include <QString>
#include <chrono>

namespace mavo_winp {

enum class DesktopOpen {
    Opened,    // an application took the file
    NoOpener,  // the desktop has nothing that opens files of this kind
    Failed,    // the opener ran and reported a failure
};

// How long an opener that runs the application itself is waited for: one still running
// then has handed the file on. Tests shorten it.
inline std::chrono::milliseconds desktop_open_wait = std::chrono::seconds(3);

// Opens path with the application the desktop associates with it. On freedesktop systems
// xdg-open runs and its exit status is read (an opener still running after
// desktop_open_wait has handed off); on Windows the shell opens it and its return value is
// read.
DesktopOpen open_with_desktop(const QString& path);

}  // namespace mavo_winp
