#include "ui/desktop_open.h"

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace mavo_winp {

namespace {

// xdg-open's exit status when a tool it needs is missing: no application for the file's
// type, or no `file`/`mimetype` to tell the type.
constexpr int kXdgNoMethod = 3;

}  // namespace

DesktopOpen open_with_desktop(const QString& path) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return DesktopOpen::NoOpener;

    // Without a parent: an opener still running when the program ends is left running, as
    // the viewer it started is. It is deleted when it ends.
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(opener, {path});
    if (!process->waitForStarted()) {
        delete process;
        return DesktopOpen::NoOpener;
    }
    // The window keeps painting while the opener runs, but takes no input.
    QEventLoop wait;
    QObject::connect(process, &QProcess::finished, &wait, &QEventLoop::quit);
    QTimer::singleShot(desktop_open_wait, &wait, &QEventLoop::quit);
    if (process->state() != QProcess::NotRunning) wait.exec(QEventLoop::ExcludeUserInputEvents);
    if (process->state() != QProcess::NotRunning) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return DesktopOpen::Opened;
    }
    const bool normal = process->exitStatus() == QProcess::NormalExit;
    const int code = process->exitCode();
    delete process;
    if (normal && code == 0) return DesktopOpen::Opened;
    if (normal && code == kXdgNoMethod) return DesktopOpen::NoOpener;
    return DesktopOpen::Failed;
}

}  // namespace mavo_winp
