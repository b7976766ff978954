#pragma once
// Hands a file to the desktop's own opener and reports what became of it.

#include <QString>

namespace mavo_winp {

enum class DesktopOpen {
    Opened,    // an application took the file
    NoOpener,  // the desktop has nothing that opens files of this kind
    Failed,    // the opener ran and reported a failure
};

// Opens path with the application the desktop associates with it. On freedesktop systems
// xdg-open runs and its exit status is read (an opener still running after a few seconds has
// handed off); on Windows the shell opens it and its return value is read.
DesktopOpen open_with_desktop(const QString& path);

}  // namespace mavo_winp
