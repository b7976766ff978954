#pragma once
// What the program does before and as its main window opens: Qt's own dialogs in
// Japanese, Japanese stand-ins for the Windows faces, and the optional source argument.

#include <QString>
#include <QStringList>

namespace mavo_winp {

class Form1;

// Folders searched for Qt's translations, in order: Qt's own, then beside the program.
QStringList translation_folders();

// Installs Qt's Japanese translations (qtbase_ja) whatever the locale, and makes Japanese
// the default locale, so what Qt takes from it (the file dialog's file type names) is
// Japanese too. False when no folder holds the translations: Qt's dialogs stay English.
bool install_japanese_translations();

// Where the Windows faces are missing, Japanese gothic faces of the same kind stand in.
void substitute_fonts();

// The program's arguments after the options: the first names a source file, taken as
// if chosen with the open dialog (its absolute path). A folder, or no argument, leaves
// the window as it opens.
void take_source_argument(Form1& form, const QStringList& arguments);

}  // namespace mavo_winp
