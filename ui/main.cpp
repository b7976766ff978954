// Talvane ROM Tool: starts the main window and runs until it closes.

#include <QApplication>
#include <QFont>
#include <QIcon>

#include "ui/form1.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvane ROM Tool"));
    QApplication::setDesktopFileName(QStringLiteral("talvane-rom-tool"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/app.png")));
    // Where the Windows faces are missing, Japanese gothic faces of the same kind stand in:
    // proportional for the form and print fonts, fixed-pitch for the viewer's text.
    const QStringList proportional{QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")};
    QFont::insertSubstitutions(QStringLiteral("MS UI Gothic"), proportional);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), proportional);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"),
                               {QStringLiteral("IPAGothic"), QStringLiteral("Monospace")});

    mavo_winp::Form1 form;
    form.show();
    QApplication::exec();
    return 0;
}
