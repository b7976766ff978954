// The compiled help file the build puts beside the program: a CHM archive whose
// directory lists every topic, whose contents are in the Japanese code page,
// and whose message topic covers every engine message. The archive is read with
// libchm-bin's enum_chmLib and extract_chmLib, a reader independent of the compiler.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <iterator>

#include "talvane/error_table.h"

using talvane::e_tbl;
using talvane::err_tbl;
using talvane::ErrCode;

namespace {

// The program's folder in the build tree, seen from this test's folder.
QString builtHelpFile() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../../ui/PELTRIX.chm"));
}

// One row of enum_chmLib's listing: the content section (1: compressed), the length.
struct Entry {
    int section = -1;
    qint64 length = -1;
};

const QStringList kTopics{
    QStringLiteral("/index.html"),  QStringLiteral("/convert.html"),
    QStringLiteral("/modes.html"),  QStringLiteral("/messages.html"),
    QStringLiteral("/viewer.html"), QStringLiteral("/image_info.html"),
    QStringLiteral("/style.css"),   QStringLiteral("/PELTRIX.hhc"),
    QStringLiteral("/PELTRIX.hhk"),
};

}  // namespace

class TestHelpFile : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void directoryListsTopics();
    void contentsInJapaneseCodePage();
    void messagesTopicCoversEveryMessage();
    void topicsBreakBetweenPhrases_data();
    void topicsBreakBetweenPhrases();

  private:
    // A file of the archive as extract_chmLib wrote it.
    QByteArray extract(const QString& name);

    QString chm;
    QTemporaryDir extracted;
    QHash<QString, Entry> directory;
};

void TestHelpFile::initTestCase() {
    chm = builtHelpFile();
    QVERIFY2(QFileInfo(chm).isFile(), qPrintable(chm + QStringLiteral(" was not built")));
    QVERIFY(extracted.isValid());
    for (const char* tool : {"enum_chmLib", "extract_chmLib"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 (libchm-bin) is not installed").arg(tool)));
    }

    QProcess list;
    list.start(QStringLiteral("enum_chmLib"), {chm});
    QVERIFY(list.waitForFinished(30000) && list.exitCode() == 0);
    // "   1    30211     4096   special file\t\t/#IDXHDR": section, start, length, kind, name.
    const QRegularExpression row(
        QStringLiteral("^\\s*(\\d+)\\s+\\d+\\s+(\\d+)\\s+\\w+ \\w+\\t+(/.*)$"),
        QRegularExpression::MultilineOption);
    for (const auto& match : row.globalMatch(QString::fromUtf8(list.readAllStandardOutput())))
        directory.insert(match.captured(3),
                         {match.captured(1).toInt(), match.captured(2).toLongLong()});
    QVERIFY2(directory.size() > kTopics.size(), "enum_chmLib listed too little");

    QProcess extract;
    extract.start(QStringLiteral("extract_chmLib"), {chm, extracted.path()});
    QVERIFY(extract.waitForFinished(30000) && extract.exitCode() == 0);
}

QByteArray TestHelpFile::extract(const QString& name) {
    QFile file(extracted.path() + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestHelpFile::directoryListsTopics() {
    // The archive's header names its language: Japanese.
    QFile file(chm);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(0x18);
    QVERIFY(header.startsWith("ITSF"));
    QCOMPARE(qFromLittleEndian<quint32>(header.constData() + 0x14), 0x411u);
    QVERIFY(directory.contains(QStringLiteral("/#SYSTEM")));
    for (const QString& topic : kTopics) {
        const auto entry = directory.constFind(topic);
        QVERIFY2(entry != directory.cend(), qPrintable(topic + QStringLiteral(" is not listed")));
        QCOMPARE(entry->section, 1);  // the compressed content section
        QVERIFY2(entry->length > 0, qPrintable(topic));
        QCOMPARE(extract(topic).size(), entry->length);
    }
}

void TestHelpFile::contentsInJapaneseCodePage() {
    const QByteArray raw = extract(QStringLiteral("/PELTRIX.hhc"));
    QVERIFY2(!raw.isEmpty(), "the contents file cannot be extracted");
    QStringDecoder shiftJis("Shift_JIS");
    QVERIFY(shiftJis.isValid());
    const QString contents = shiftJis(raw);
    QVERIFY(!shiftJis.hasError());
    QVERIFY(contents.contains(QStringLiteral("charset=Shift_JIS")));
    for (const QString& title :
         {QStringLiteral("Talvane ROM Tool の概要"), QStringLiteral("変換の手順"),
          QStringLiteral("8BIT と 16BIT"), QStringLiteral("エラーメッセージ"),
          QStringLiteral("ファイル表示と印刷")}) {
        QVERIFY2(contents.contains(title), qPrintable(title));
    }

    // Every entry points at a file of the archive.
    const QRegularExpression local(QStringLiteral("name=\"Local\" value=\"([^\"#]+)"));
    int links = 0;
    for (const auto& match : local.globalMatch(contents)) {
        ++links;
        const QString page = QLatin1Char('/') + match.captured(1);
        QVERIFY2(kTopics.contains(page), qPrintable(page));
    }
    QVERIFY(links >= 5);
}

void TestHelpFile::messagesTopicCoversEveryMessage() {
    const QString page = QString::fromUtf8(extract(QStringLiteral("/messages.html")));
    QVERIFY2(!page.isEmpty(), "the message topic cannot be extracted");
    // Every message of the error table but 301, which no front end raises, and the 8BIT
    // wording of 308, which the 8BIT converter writes itself; each with its cause and cure.
    QStringList messages{QStringLiteral("** 308 NO SUPPORT FILE FORMAT")};
    for (const err_tbl& entry : e_tbl)
        if (entry.code != ErrCode::param) messages << QString::fromUtf8(entry.message);
    for (const QString& message : messages) QVERIFY2(page.contains(message), qPrintable(message));
    QVERIFY(!page.contains(QLatin1String("** 309")));
    QCOMPARE(page.count(QStringLiteral("原因:")), qsizetype(std::size(e_tbl) - 1));
    QCOMPARE(page.count(QStringLiteral("対処:")), qsizetype(std::size(e_tbl) - 1));
}

void TestHelpFile::topicsBreakBetweenPhrases_data() {
    QTest::addColumn<QString>("topic");
    for (const QString& topic : kTopics)
        if (topic.endsWith(QLatin1String(".html"))) QTest::newRow(qPrintable(topic)) << topic;
}

// A help viewer that breaks lines only at blanks (xchm) must find a blank at least
// every twenty Japanese characters, or a line runs off the right edge of its window.
// The blank between phrases is a hair space before <wbr>, which shows as next to nothing.
void TestHelpFile::topicsBreakBetweenPhrases() {
    QFETCH(QString, topic);
    QString page = QString::fromUtf8(extract(topic));
    QVERIFY2(!page.isEmpty(), "the topic cannot be extracted");
    page.replace(QLatin1String("&#x200A;"), QStringLiteral("\u200A"));
    QVERIFY(page.contains(QLatin1String("<wbr>")));
    QCOMPARE(page.count(QLatin1String("<wbr>")), page.count(QStringLiteral("\u200A<wbr>")));

    // The text as shown: no head, no code (ASCII with its own blanks), no tags.
    page.remove(
        QRegularExpression(QStringLiteral("<head>.*</head>|<code>.*?</code>|<pre>.*?</pre>"),
                           QRegularExpression::DotMatchesEverythingOption));
    page.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    page.replace(QLatin1String("&nbsp;"), QStringLiteral("\u00A0"));
    page.replace(QLatin1String("&amp;"), QStringLiteral("&"));
    int widest = 0;
    QString widestRun;
    for (const QString& run :
         page.split(QRegularExpression(QStringLiteral("[ \\t\\r\\n\u200A]+")))) {
        // Half the width for ASCII.
        int width = 0;
        for (QChar c : run) width += c.unicode() < 0x80 ? 1 : 2;
        if (width > widest) {
            widest = width;
            widestRun = run;
        }
    }
    QVERIFY2(widest <= 40, qPrintable(widestRun));
}

QTEST_MAIN(TestHelpFile)
#include "test_help_file.moc"
