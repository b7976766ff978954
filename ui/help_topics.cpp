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

QStringList& folderOverride() {
    static QStringList folders;
    return folders;
}

}  // namespace

QStringList help_folders() {
    if (!folderOverride().isEmpty()) return folderOverride();
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString dataFolder = QString::fromLatin1(kDataFolder);
    // The program in <prefix>/bin, the help file in <prefix>/share/talvane-rom-tool.
    const QString installed = QStringLiteral("/" TALVANE_DATA_FROM_BINDIR "/");
    QStringList folders{appDir, QDir::cleanPath(appDir + installed + dataFolder)};
    for (const QString& dataDir :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        folders << QDir(dataDir).filePath(dataFolder);
    }
    folders.removeDuplicates();
    return folders;
}

void set_help_folders(const QStringList& folders) {
    folderOverride() = folders;
}

QString find_help_file(const QStringList& folders) {
    for (const QString& folder : folders) {
        const QFileInfo file(QDir(folder).filePath(helpName()));
        if (file.isFile()) return file.absoluteFilePath();
    }
    return {};
}

bool open_help_topics(QWidget* owner) {
    const QString path = find_help_file(help_folders());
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

}  // namespace mavo_winp
