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

// The first existing help file in the folders; empty when there is none.
QString find_help_file(const QStringList& folders);

// Opens the help file found in the folders; on failure tells the user why.
bool open_help_topics(QWidget* owner, const QStringList& folders);

// Opens the help file found in help_folders().
bool open_help_topics(QWidget* owner);

}  // namespace mavo_winp
