// Help topics: where the help file is looked for, what the desktop is asked to
// open, and the messages when that fails.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include "ui/help_topics.h"
#include "ui/prompts.h"

using namespace mavo_winp;

namespace {

const QString kMissing = QStringLiteral(" ヘルプファイル PELTRIX.chm が見つかりません。 ");
const QString kCannotOpen = QStringLiteral(" ヘルプファイル PELTRIX.chm を開けません。 ");

void putHelpFile(const QString& folder) {
    QVERIFY(QDir().mkpath(folder));
    QFile file(QDir(folder).filePath(QStringLiteral("PELTRIX.chm")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("ITSF");
}

}  // namespace

class TestHelpTopics : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void defaultFolders();
    void search_data();
    void search();
    void opensTheFoundFile();
    void viewerRefuses();

  private:
    Prompts saved;
    QList<QUrl> opened;
    QStringList messages;
    QList<QWidget*> owners;
    bool viewerTakes = true;
};

void TestHelpTopics::init() {
    saved = prompts();
    opened.clear();
    messages.clear();
    owners.clear();
    viewerTakes = true;
    prompts().openUrl = [this](const QUrl& url) {
        opened << url;
        return viewerTakes;
    };
    prompts().message = [this](QWidget* owner, const QString& text) {
        owners << owner;
        messages << text;
    };
}

void TestHelpTopics::cleanup() {
    prompts() = saved;
    set_help_folders({});
}

void TestHelpTopics::defaultFolders() {
    const QString appDir = QCoreApplication::applicationDirPath();
    const QStringList folders = help_folders();
    QVERIFY(folders.size() >= 2);
    QCOMPARE(folders.at(0), appDir);
    QCOMPARE(folders.at(1), QDir::cleanPath(appDir + QStringLiteral("/../share/talvane-rom-tool")));
    for (const QString& dataDir :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        QVERIFY2(folders.contains(QDir(dataDir).filePath(QStringLiteral("talvane-rom-tool"))),
                 qPrintable(dataDir));
    }

    set_help_folders({QStringLiteral("/elsewhere")});
    QCOMPARE(help_folders(), QStringList{QStringLiteral("/elsewhere")});
    set_help_folders({});
    QCOMPARE(help_folders(), folders);
}

void TestHelpTopics::search_data() {
    QTest::addColumn<QStringList>("present");  // folders holding the file: "program", "data"
    QTest::addColumn<QString>("expected");     // folder whose file is found; empty: none

    QTest::newRow("beside the program")
        << QStringList{QStringLiteral("program")} << QStringLiteral("program");
    QTest::newRow("installed data only")
        << QStringList{QStringLiteral("data")} << QStringLiteral("data");
    QTest::newRow("both: the program's first")
        << QStringList{QStringLiteral("program"), QStringLiteral("data")}
        << QStringLiteral("program");
    QTest::newRow("nowhere") << QStringList{} << QString();
}

void TestHelpTopics::search() {
    QFETCH(QStringList, present);
    QFETCH(QString, expected);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString program = root.filePath(QStringLiteral("program"));
    const QString data = root.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(program));
    for (const QString& folder : present) putHelpFile(root.filePath(folder));
    // A folder that merely carries the file's name is no help file.
    if (!present.contains(QStringLiteral("program")))
        QVERIFY(QDir().mkpath(QDir(program).filePath(QStringLiteral("PELTRIX.chm"))));
    set_help_folders({program, data});

    QWidget owner;
    const bool ok = open_help_topics(&owner);
    if (expected.isEmpty()) {
        QVERIFY(!ok);
        QVERIFY(opened.isEmpty());
        QCOMPARE(messages, QStringList{kMissing});
        QCOMPARE(owners.value(0), &owner);
    } else {
        QVERIFY(ok);
        QVERIFY(messages.isEmpty());
        const QString path = QDir(root.filePath(expected)).filePath(QStringLiteral("PELTRIX.chm"));
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    }
}

void TestHelpTopics::opensTheFoundFile() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    putHelpFile(root.path());
    set_help_folders({root.path()});

    QVERIFY(open_help_topics(nullptr));
    QCOMPARE(opened.size(), 1);
    const QUrl url = opened.first();
    QVERIFY(url.isLocalFile());
    QCOMPARE(QFileInfo(url.toLocalFile()).fileName(), QStringLiteral("PELTRIX.chm"));
    QVERIFY(QFileInfo(url.toLocalFile()).isAbsolute());
    QVERIFY(QFile::exists(url.toLocalFile()));
}

void TestHelpTopics::viewerRefuses() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    putHelpFile(root.path());
    set_help_folders({root.path()});
    viewerTakes = false;

    QWidget owner;
    QVERIFY(!open_help_topics(&owner));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(messages, QStringList{kCannotOpen});
    QCOMPARE(owners.value(0), &owner);
}

QTEST_MAIN(TestHelpTopics)
#include "test_help_topics.moc"
