// Help topics: where the help file is looked for, what the desktop is asked to
// open, and the prompts->messages when that fails.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <memory>

#include "fake_prompts.h"
#include "ui/help_topics.h"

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
    std::unique_ptr<FakePrompts> prompts;
};

void TestHelpTopics::init() {
    prompts = std::make_unique<FakePrompts>();
}

void TestHelpTopics::cleanup() {
    prompts.reset();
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
        QVERIFY(prompts->opened_urls.isEmpty());
        QCOMPARE(prompts->messages, QStringList{kMissing});
        QCOMPARE(prompts->owners.value(0), &owner);
    } else {
        QVERIFY(ok);
        QVERIFY(prompts->messages.isEmpty());
        const QString path = QDir(root.filePath(expected)).filePath(QStringLiteral("PELTRIX.chm"));
        QCOMPARE(prompts->opened_urls, QList<QUrl>{QUrl::fromLocalFile(path)});
    }
}

void TestHelpTopics::opensTheFoundFile() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    putHelpFile(root.path());
    set_help_folders({root.path()});

    QVERIFY(open_help_topics(nullptr));
    QCOMPARE(prompts->opened_urls.size(), 1);
    const QUrl url = prompts->opened_urls.first();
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
    prompts->viewer_takes = false;

    QWidget owner;
    QVERIFY(!open_help_topics(&owner));
    QCOMPARE(prompts->opened_urls.size(), 1);
    QCOMPARE(prompts->messages, QStringList{kCannotOpen});
    QCOMPARE(prompts->owners.value(0), &owner);
}

QTEST_MAIN(TestHelpTopics)
#include "test_help_topics.moc"
