#include "desktop_open.h"

#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <optional>

#include "desktop_entry.h"

namespace mavo_winp {

namespace {

// xdg-mime answers in well under a second.
constexpr int kQueryMs = 5000;

// The desktop file id of the type's default application as xdg-mime names it: empty when
// there is none or no xdg-mime; nullopt when the question could not be asked.
std::optional<QString> default_application(const QString& type) {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty()) return QString();
    QProcess query;
    query.setStandardInputFile(QProcess::nullDevice());
    query.setStandardErrorFile(QProcess::nullDevice());
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type});
    if (!query.waitForFinished(kQueryMs)) {
        query.kill();
        query.waitForFinished();
        return std::nullopt;
    }
    if (query.exitStatus() != QProcess::NormalExit) return std::nullopt;
    // Some desktops answer a failure when they know no application.
    if (query.exitCode() != 0) return QString();
    // The first of the ids, when a list comes back.
    const QString answer = QString::fromUtf8(query.readAllStandardOutput());
    return answer.section(u'\n', 0, 0).section(u';', 0, 0).trimmed();
}

}  // namespace

DesktopOpen open_with_desktop(const QString& path) {
    const std::optional<QString> id =
        default_application(QMimeDatabase().mimeTypeForFile(path).name());
    if (!id) return DesktopOpen::Failed;
    const QString file = locate_desktop_entry(*id);
    if (file.isEmpty()) return DesktopOpen::NoOpener;
    const std::optional<DesktopEntry> entry = read_desktop_entry(file);
    // An entry that is hidden, or whose TryExec program is not there, does not count.
    if (!entry || entry->hidden || entry->type != QLatin1String("Application") ||
        (!entry->tryExec.isEmpty() && QStandardPaths::findExecutable(entry->tryExec).isEmpty()))
        return DesktopOpen::NoOpener;
    std::optional<QStringList> command = desktop_entry_command(*entry, path);
    if (!command) return DesktopOpen::Failed;
    const QString program = QStandardPaths::findExecutable(command->takeFirst());
    if (program.isEmpty()) return DesktopOpen::NoOpener;

    // Started on its own: it outlives this program, and its end is never waited for. The
    // start fails only when the program cannot be run at all.
    QProcess viewer;
    viewer.setProgram(program);
    viewer.setArguments(*command);
    viewer.setStandardInputFile(QProcess::nullDevice());
    viewer.setWorkingDirectory(entry->path);
    return viewer.startDetached() ? DesktopOpen::Opened : DesktopOpen::Failed;
}

}  // namespace mavo_winp
