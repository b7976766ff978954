// Talvane ROM Tool: starts the main window and runs until it closes.

#include <QApplication>
#include <QFont>
#include <QIcon>

#include "ui/form1.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvane ROM Tool"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/app.png")));
    // Where the Windows face is missing, a Japanese gothic face of the same kind stands in.
    QFont::insertSubstitutions(QStringLiteral("MS UI Gothic"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});

    mavo_winp::Form1 form;
    form.show();
    QApplication::exec();
    return 0;
}
