/*
 * Supplies the default Prompts: each member wraps the matching Qt dialog, message box or printer
 * query, and the desktop opener is open_with_desktop. prompts() builds them once, into a
 * function-local static that tests may overwrite member by member.
 */
#include "prompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace mavo_winp {

namespace {

Prompts standard_prompts() {
    Prompts p;
    p.openFile = [](QWidget* parent, const QString& title, const QString& folder) {
        return QFileDialog::getOpenFileName(parent, title, folder);
    };
    p.chooseFolder = [](QWidget* parent) {
        return QFileDialog::getExistingDirectory(parent, QString());
    };
    p.message = [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
        box.exec();
    };
    p.printingPossible = [] {
#ifdef _WIN32
        // On Windows printing needs at least one listed printer; elsewhere Qt's dialog can always
        // offer a PDF file.
        return !QPrinterInfo::availablePrinterNames().isEmpty();
#else
        return true;
#endif
    };
    p.printDialog = [](QWidget* parent, QPrinter* printer) {
        QPrintDialog dialog(printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    p.openWithDesktop = open_with_desktop;
    return p;
}

}  // namespace

Prompts& prompts() {
    // Built on the first call; every later call returns the same object, so a replaced member
    // stays replaced.
    static Prompts p = standard_prompts();
    return p;
}

}  // namespace mavo_winp
