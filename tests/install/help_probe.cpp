// Runs the help command as the installed window does, with only the hand-off to the
// desktop replaced: prints the file the viewer would get, or the message the user
// would see (then exits with 1).

#include <QCoreApplication>
#include <QTextStream>

#include "ui/help_topics.h"
#include "ui/prompts.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    mavo_winp::prompts().openWithDesktop = [&out](const QString& path) {
        out << path << '\n';
        return mavo_winp::DesktopOpen::Opened;
    };
    mavo_winp::prompts().message = [&err](QWidget*, const QString& text) { err << text << '\n'; };
    return mavo_winp::open_help_topics(nullptr) ? 0 : 1;
}
