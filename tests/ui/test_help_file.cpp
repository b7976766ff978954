// The compiled help file the build puts beside the program: a CHM archive whose
// directory lists every topic, whose contents are in the Japanese code page,
// and whose message topic covers every engine message.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// The program's folder in the build tree, seen from this test's folder.
QString builtHelpFile() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../../ui/PELTRIX.chm"));
}

struct Entry {
    QString name;
    quint64 section = 0;
    quint64 length = 0;
};

// Reads the listing chunks (PMGL) of an ITSF archive's directory.
class ChmDirectory {
  public:
    explicit ChmDirectory(QByteArray bytes) : data(std::move(bytes)) {}

    QString error;
    QList<Entry> entries;
    quint32 lcid = 0;

    bool read() {
        if (!data.startsWith("ITSF")) return fail(QStringLiteral("no ITSF signature"));
        if (dword(0x04) != 3) return fail(QStringLiteral("ITSF version is not 3"));
        lcid = dword(0x14);
        const quint64 dir = qword(0x48);
        if (!has(dir, 0x54) || data.mid(dir, 4) != "ITSP")
            return fail(QStringLiteral("no ITSP directory header"));
        const quint64 headerLength = dword(dir + 0x08);
        const quint64 chunkSize = dword(dir + 0x10);
        const quint32 chunks = dword(dir + 0x2C);
        quint32 chunk = dword(dir + 0x20);
        for (quint32 seen = 0; chunk != 0xFFFFFFFFu; ++seen) {
            if (seen >= chunks || chunk >= chunks) return fail(QStringLiteral("bad chunk chain"));
            const quint64 base = dir + headerLength + chunk * chunkSize;
            if (!has(base, chunkSize) || data.mid(base, 4) != "PMGL")
                return fail(QStringLiteral("chunk %1 is not a listing").arg(chunk));
            const quint64 end = base + chunkSize - dword(base + 0x04);
            quint64 pos = base + 0x14;
            while (pos < end) {
                Entry entry;
                const quint64 nameLength = encint(pos, end);
                if (pos + nameLength > end) return fail(QStringLiteral("name past chunk end"));
                entry.name = QString::fromUtf8(data.mid(pos, nameLength));
                pos += nameLength;
                entry.section = encint(pos, end);
                encint(pos, end);  // offset within the section
                entry.length = encint(pos, end);
                entries << entry;
            }
            chunk = dword(base + 0x10);
        }
        return error.isEmpty();
    }

    const Entry* find(const QString& name) const {
        for (const Entry& entry : entries)
            if (entry.name == name) return &entry;
        return nullptr;
    }

  private:
    QByteArray data;

    bool fail(const QString& why) {
        error = why;
        return false;
    }
    bool has(quint64 at, quint64 size) const { return at + size <= quint64(data.size()); }
    quint32 dword(quint64 at) const {
        return has(at, 4) ? qFromLittleEndian<quint32>(data.constData() + at) : 0;
    }
    quint64 qword(quint64 at) const {
        return has(at, 8) ? qFromLittleEndian<quint64>(data.constData() + at) : 0;
    }
    // Seven bits a byte, most significant first; a set top bit means more follow.
    quint64 encint(quint64& pos, quint64 end) {
        quint64 value = 0;
        while (pos < end) {
            const auto byte = static_cast<quint8>(data.at(pos++));
            value = (value << 7) | (byte & 0x7F);
            if (!(byte & 0x80)) return value;
        }
        fail(QStringLiteral("number past chunk end"));
        return 0;
    }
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
    // Extracts one file of the archive with chmls, an independent reader.
    QByteArray extract(const QString& name);

    QString chm;
    QString chmls;
    QTemporaryDir scratch;
};

void TestHelpFile::initTestCase() {
    chm = builtHelpFile();
    QVERIFY2(QFileInfo(chm).isFile(), qPrintable(chm + QStringLiteral(" was not built")));
    chmls = QStandardPaths::findExecutable(QStringLiteral("chmls"));
    QVERIFY2(!chmls.isEmpty(), "chmls (fp-utils) is not installed");
    QVERIFY(scratch.isValid());
}

QByteArray TestHelpFile::extract(const QString& name) {
    const QString target = scratch.filePath(QFileInfo(name).fileName());
    QFile::remove(target);
    QProcess process;
    process.start(chmls, {QStringLiteral("extract"), chm, name, target});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return {};
    QFile file(target);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestHelpFile::directoryListsTopics() {
    QFile file(chm);
    QVERIFY(file.open(QIODevice::ReadOnly));
    ChmDirectory directory(file.readAll());
    QVERIFY2(directory.read(), qPrintable(directory.error));
    QCOMPARE(directory.lcid, 0x411u);  // Japanese
    QVERIFY(directory.find(QStringLiteral("/#SYSTEM")));
    for (const QString& topic : kTopics) {
        const Entry* entry = directory.find(topic);
        QVERIFY2(entry, qPrintable(topic + QStringLiteral(" is not in the archive")));
        QCOMPARE(entry->section, 1u);  // the compressed content section
        QVERIFY2(entry->length > 0, qPrintable(topic));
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
    for (const char* message :
         {"** 302 FILE NOT FOUND", "** 303 CANNOT OPEN FILE", "** 304 CANNOT READ FILE",
          "** 305 CANNOT WRITE FILE", "** 306 CANNOT CLOSE FILE", "** 307 ILLEGAL FILE FORMAT",
          "** 308 NO SUPPORT TYPE FORMAT", "** 308 NO SUPPORT FILE FORMAT",
          "** 310 CHECK SUM ERROR", "** 311 ADDRESS RANGE ERROR", "** 312 ODD ADDRESS ERROR"}) {
        QVERIFY2(page.contains(QLatin1String(message)), message);
    }
    QVERIFY(!page.contains(QLatin1String("** 309")));
    QCOMPARE(page.count(QStringLiteral("原因:")), 10);
    QCOMPARE(page.count(QStringLiteral("対処:")), 10);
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
