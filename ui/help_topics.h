#pragma once
// Help topics: hands the compiled help file to the desktop's help viewer.

#include <QString>
#include <QStringList>

class QWidget;

namespace mavo_winp {

// The help file's name, without a folder.
inline constexpr auto kHelpFileName = "PELTRIX.chm";

// Folders searched for the help file, in order: beside the program, then the
// installed data folders (<prefix>/share/talvane-rom-tool).
QStringList help_folders();

// Replaces the searched folders (for tests); an empty list restores the defaults.
void set_help_folders(const QStringList& folders);

// The first existing help file in the folders; empty when there is none.
QString find_help_file(const QStringList& folders);

// Whether the desktop has an application that shows the file. xdg-open hands a file on
// and reports success whether or not anything can show it, so on freedesktop systems
// xdg-mime is asked which application it would pick: none, or no xdg-utils at all, means
// no viewer. Where the desktop cannot be asked, or reports failures itself, true.
bool help_viewer_installed(const QString& path);

// Hands the first help file found in help_folders() to the desktop; when there is
// none, no viewer is installed, or no viewer takes it, tells the user in a message box.
bool open_help_topics(QWidget* owner);

}  // namespace mavo_winp
