#pragma once
// The seam through which the windows ask the user: dialogs, message boxes, the
// printers, the desktop. Tests replace these functions to answer without a person.

#include <QString>
#include <functional>

#include "desktop_open.h"

class QPrinter;
class QWidget;

namespace mavo_winp {

struct Prompts {
    // Open-file dialog with a title, starting in a folder (empty: the working folder);
    // empty string when cancelled.
    std::function<QString(QWidget* parent, const QString& title, const QString& folder)> openFile;
    // Folder browser; empty string when cancelled.
    std::function<QString(QWidget* parent)> chooseFolder;
    // Message box without caption, one OK button; returns when it is pressed.
    std::function<void(QWidget* parent, const QString& text)> message;
    // Whether printing has anywhere to go: a printer, or on Linux a PDF file, which Qt's own
    // print dialog offers with no printer at all (the Windows dialog offers printers only).
    std::function<bool()> printingPossible;
    // Print dialog for the printer; true when confirmed.
    std::function<bool(QWidget* parent, QPrinter* printer)> printDialog;
    // Hands a file to the desktop's opener (the help viewer) and tells what became of it.
    std::function<DesktopOpen(const QString& path)> openWithDesktop;
};

// The prompts in use; by default the real Qt dialogs.
Prompts& prompts();

}  // namespace mavo_winp
