#include "ui/help_topics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "ui/prompts.h"

namespace mavo_winp {

namespace {

constexpr auto kDataFolder = "talvane-rom-tool";

QString helpName() {
    return QString::fromLatin1(kHelpFileName);
}

}  // namespace

QStringList help_folders() {
    const QString appDir = QCoreApplication::applicationDirPath();
    QStringList folders{appDir, QDir::cleanPath(appDir + QStringLiteral("/../share/") +
                                                QString::fromLatin1(kDataFolder))};
    for (const QString& dataDir :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        folders << QDir(dataDir).filePath(QString::fromLatin1(kDataFolder));
    }
    folders.removeDuplicates();
    return folders;
}

QString find_help_file(const QStringList& folders) {
    for (const QString& folder : folders) {
        const QFileInfo file(QDir(folder).filePath(helpName()));
        if (file.isFile()) return file.absoluteFilePath();
    }
    return {};
}

bool open_help_topics(QWidget* owner, const QStringList& folders) {
    const QString path = find_help_file(folders);
    if (path.isEmpty()) {
        prompts().message(owner,
                          QStringLiteral(" ヘルプファイル %1 が見つかりません。 ").arg(helpName()));
        return false;
    }
    if (!prompts().openUrl(QUrl::fromLocalFile(path))) {
        prompts().message(owner,
                          QStringLiteral(" ヘルプファイル %1 を開けません。 ").arg(helpName()));
        return false;
    }
    return true;
}

bool open_help_topics(QWidget* owner) {
    return open_help_topics(owner, help_folders());
}

}  // namespace mavo_winp
