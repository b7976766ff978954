// Talvane ROM Tool: starts the main window and runs until it closes.
// usage: talvane-rom-tool [SOURCE]

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include "form1.h"
#include "startup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvane ROM Tool"));
    QApplication::setDesktopFileName(QStringLiteral("talvane-rom-tool"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/app.png")));
    // Translations and font substitutions are installed before any window exists, so the form and
    // Qt's dialogs are built with them.
    mavo_winp::install_japanese_translations();
    mavo_winp::substitute_fonts();

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("MOT TO HEX Object Converter"));
    options.addHelpOption();
    options.addPositionalArgument(QStringLiteral("source"), QStringLiteral("変換元ソースファイル"),
                                  QStringLiteral("[source]"));
    // On --help, or on an unknown option, process() prints and ends the program here.
    options.process(app);

    mavo_winp::Form1 form;
    form.show();
    // Taken only after show(), so the form is on screen when the source is loaded.
    mavo_winp::take_source_argument(form, options.positionalArguments());
    QApplication::exec();
    // Returns 0 whatever exec() reported.
    return 0;
}
