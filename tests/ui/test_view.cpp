// The file viewer: numbered lines, encodings, paging and the printed positions.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "fake_prompts.h"
#include "ui/print_progress.h"
#include "ui/text_file.h"
#include "ui/view.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using mavo_winp::view;

namespace {

// A letter-size page at a chosen resolution that records every piece of text
// drawn on it, at its top-left corner in hundredths of an inch.
struct DrawnText {
    // Hundredths of an inch on the page. The y value is the top of the glyphs, not the baseline.
    QPointF top_left;
    QString text;
};

// Declaring every feature keeps QPainter from emulating any of them, so text arrives here as text
// items whose strings can be recorded.
class RecordingEngine : public QPaintEngine {
  public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& baseline, const QTextItem& item) override {
        // Dividing by dpi/100 turns device pixels into hundredths of an inch. At 600 dpi the scale
        // is 6, so a baseline at device x 240 is recorded as x 40. Subtracting the ascent moves y
        // from the baseline up to the top of the text.
        const qreal scale = paintDevice()->logicalDpiX() / 100.0;
        texts.push_back(
            {{baseline.x() / scale, (baseline.y() - item.ascent()) / scale}, item.text()});
    }
    Type type() const override { return QPaintEngine::User; }

    // Texts collect here until print_to_recorder moves them into a page and clears the list.
    std::vector<DrawnText> texts;
};

class RecordingPage : public QPaintDevice {
  public:
    explicit RecordingPage(int dpi) : dpi_(dpi) {}
    // QPaintDevice::paintEngine is const, so the engine is mutable in order to hand out a
    // non-const pointer.
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable RecordingEngine engine;

  protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            // 850 by 1100 hundredths of an inch is 8.5 by 11 inches. At 600 dpi that is 5100 by
            // 6600 device pixels.
            case PdmWidth:
                return 850 * dpi_ / 100;
            case PdmHeight:
                return 1100 * dpi_ / 100;
            // The millimetre sizes are fixed at letter size and do not change with the resolution.
            case PdmWidthMM:
                return 216;
            case PdmHeightMM:
                return 279;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return dpi_;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return INT_MAX;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                // The scaled ratio is the ratio multiplied by devicePixelRatioFScale(); with a
                // ratio of 1 it is that scale itself.
                return int(QPaintDevice::devicePixelRatioFScale());
            default:
                return 0;
        }
    }

  private:
    int dpi_;
};

// The texts drawn on each page, split where the viewer starts a new page.
std::vector<std::vector<DrawnText>> print_to_recorder(view& viewer, bool* ok = nullptr,
                                                      int dpi = 100) {
    RecordingPage page(dpi);
    std::vector<std::vector<DrawnText>> pages;
    QPainter painter(&page);
    // Called by print_pages at each page break, and once more below. It always returns true.
    auto close_page = [&] {
        pages.push_back(page.engine.texts);
        page.engine.texts.clear();
        return true;
    };
    const bool printed = viewer.print_pages(painter, close_page);
    // The texts drawn after the last break make up the final page. A job with no break, even on an
    // empty file, therefore still gives one page.
    close_page();
    if (ok) *ok = printed;
    return pages;
}

QString numbered_text(int lines) {
    QString text;
    for (int i = 1; i <= lines; ++i) text += QStringLiteral("line %1\n").arg(i);
    return text;
}

// index counts from 0. findBlockByNumber returns an invalid block past the end, whose text is
// empty.
QString shown_line(view& viewer, int index) {
    auto* text = viewer.findChild<QPlainTextEdit*>(QStringLiteral("textBox1"));
    return text->document()->findBlockByNumber(index).text();
}

// Paths as the viewer shows them: with the platform's separators.
QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Returns -1 when the count cannot be read, so a comparison with any real page count fails.
int pdf_pages(const QString& pdf) {
#ifdef Q_OS_WIN
    // No pdfinfo for Windows programs: the count of the document's page tree.
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    // The lazy .*? takes the first /Count after the first page-tree type in the file. Latin-1
    // turns each byte into one character, so binary streams do not upset the match.
    const auto tree = QRegularExpression(QStringLiteral("/Type\\s*/Pages\\b.*?/Count\\s+(\\d+)"),
                                         QRegularExpression::DotMatchesEverythingOption)
                          .match(QString::fromLatin1(file.readAll()));
    return tree.hasMatch() ? tree.captured(1).toInt() : -1;
#else
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    // A ten-second limit. A timeout or a nonzero exit gives -1.
    if (!info.waitForFinished(10000) || info.exitCode() != 0) return -1;
    // MultilineOption lets ^ match at the start of any line of pdfinfo's output.
    const auto match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(info.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
#endif
}

}  // namespace

// shared_ is passed to every viewer, so tests that read shared_->print see what the most recent
// print job left there.
class TestView : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // What the viewers of this program share.
    const std::shared_ptr<mavo_winp::view_shared> shared_ =
        std::make_shared<mavo_winp::view_shared>();

    // Returns an empty string if the file cannot be opened or fully written.
    QString write_file(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
        return path;
    }

    // A new viewer showing the file (nullptr if it did not load).
    std::unique_ptr<view> open_viewer(const QString& path) {
        // The fake prompts answer the open dialog with path. Any message shown while opening
        // counts as a failed load.
        FakePrompts prompts;
        prompts.next_file = path;
        auto viewer = std::make_unique<view>(shared_);
        // The viewer otherwise deletes itself when closed (see commands_dispatch). Turning that
        // off leaves the unique_ptr as its only owner.
        viewer->setAttribute(Qt::WA_DeleteOnClose, false);
        viewer->Open_file();
        if (!prompts.messages.isEmpty()) return nullptr;
        return viewer;
    }

    // A new viewer showing a new file of that many numbered lines.
    std::unique_ptr<view> open_numbered(const QString& name, int lines) {
        return open_viewer(write_file(name, numbered_text(lines).toUtf8()));
    }

  private slots:
    // The folder and the Unix link and FIFO are files that unreadable_file tries to open.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("folder")));
#ifdef Q_OS_UNIX
        QVERIFY(
            QFile::link(QStringLiteral("/dev/zero"), dir_.filePath(QStringLiteral("zero-link"))));
        // mkfifo returns 0 on success. The FIFO gets no writer in any test.
        QCOMPARE(
            ::mkfifo(QFile::encodeName(dir_.filePath(QStringLiteral("fifo"))).constData(), 0600),
            0);
#endif
    }

    void window_layout() {
        view viewer(shared_);
        viewer.setAttribute(Qt::WA_DeleteOnClose, false);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QCOMPARE(viewer.windowTitle(), QStringLiteral("参　照"));
        // The central widget's size is checked rather than the window's, since frame and menu
        // sizes vary with the platform.
        QCOMPARE(viewer.centralWidget()->size(), QSize(576, 425));
        QVERIFY(!(viewer.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(viewer.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(viewer.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!viewer.windowIcon().availableSizes().isEmpty());

        auto* label = viewer.findChild<QLabel*>(QStringLiteral("l_file"));
        QVERIFY(label);
        QCOMPARE(label->geometry(), QRect(16, 48, 400, 16));
        QCOMPARE(label->frameShadow(), QFrame::Sunken);
        QCOMPARE(label->font().family(), QStringLiteral("MS UI Gothic"));
        QCOMPARE(label->font().pointSize(), 9);
        QVERIFY(label->text().isEmpty());

        auto* text = viewer.findChild<QPlainTextEdit*>(QStringLiteral("textBox1"));
        QVERIFY(text);
        QCOMPARE(text->geometry(), QRect(16, 80, 544, 328));
        QVERIFY(text->isReadOnly());
        QCOMPARE(text->font().family(), QStringLiteral("ＭＳ ゴシック"));
        QCOMPARE(text->font().pointSize(), 9);

        auto* bar = viewer.findChild<QToolBar*>(QStringLiteral("toolBar1"));
        QVERIFY(bar);
        QCOMPARE(bar->geometry(), QRect(0, 0, 576, 29));
        // Two toolbar buttons. commands_dispatch shows that the first opens a file and the second
        // prints.
        QCOMPARE(bar->actions().size(), 2);
        for (QAction* action : bar->actions()) {
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
            QVERIFY(button);
            QVERIFY(!button->icon().availableSizes().isEmpty());
            QCOMPARE(button->size(), QSize(30, 22));
            QVERIFY(!button->autoRaise());
            QVERIFY(button->toolTip().isEmpty());
        }

        const QList<QAction*> menus = viewer.menuBar()->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->text(), QStringLiteral("ファイル(&F)　　"));
        QCOMPARE(menus[1]->text(), QStringLiteral("印刷(&P)"));
        const QList<QAction*> file_items = menus[0]->menu()->actions();
        QCOMPARE(file_items.size(), 3);
        QCOMPARE(file_items[0]->text(), QStringLiteral("開く(&O)"));
        QVERIFY(file_items[1]->isSeparator());
        QCOMPARE(file_items[2]->text(), QStringLiteral("終了(&X)"));
        const QList<QAction*> print_items = menus[1]->menu()->actions();
        QCOMPARE(print_items.size(), 1);
        QCOMPARE(print_items[0]->text(), QStringLiteral("印刷(&P)"));
        // The menu items carry no icons, although the toolbar buttons do.
        for (QAction* item : file_items + print_items) QVERIFY(item->icon().isNull());

        // The controls keep their places when the window grows.
        viewer.resize(800, 600);
        QTRY_COMPARE(viewer.centralWidget()->width(), 800);
        // The text box keeps its geometry after the resize, so nothing stretches it with the
        // window.
        QCOMPARE(text->geometry(), QRect(16, 80, 544, 328));
    }

    void numbering_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // Each line shows its number right-aligned in six columns, then a tab, then its text.
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("one without end") << QStringLiteral("abc") << QStringList{"     1\tabc"};
        // A newline at the very end closes the last line and does not start an empty one.
        QTest::newRow("end at the end adds none")
            << QStringLiteral("a\nb\n") << QStringList{"     1\ta", "     2\tb"};
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb\r\n")
                               << QStringList{"     1\ta", "     2\tb"};
        QTest::newRow("blank lines kept")
            << QStringLiteral("\n\nx") << QStringList{"     1\t", "     2\t", "     3\tx"};
        QTest::newRow("lone CR ends a line")
            << QStringLiteral("a\rb\r") << QStringList{"     1\ta", "     2\tb"};
        // The first CR ends "a", and the CR LF that follows ends an empty second line, so there
        // are three lines.
        QTest::newRow("CR CR LF") << QStringLiteral("a\r\r\nb")
                                  << QStringList{"     1\ta", "     2\t", "     3\tb"};
    }
    void numbering() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(mavo_winp::numbered_lines(text), lines);
    }

    void numbering_wide_numbers() {
        const QStringList lines = mavo_winp::numbered_lines(QString(1'000'000, u'\n'));
        QCOMPARE(lines.size(), 1'000'000);
        QCOMPARE(lines[99'998], QStringLiteral(" 99999\t"));
        QCOMPARE(lines[999'998], QStringLiteral("999999\t"));
        QCOMPARE(lines[999'999], QStringLiteral("1000000\t"));
    }

    void shows_numbered_lines() {
        const QString path = write_file(QStringLiteral("ten.txt"), numbered_text(10).toUtf8());
        auto viewer = open_viewer(path);
        QVERIFY(viewer);
        QCOMPARE(viewer->findChild<QLabel*>(QStringLiteral("l_file"))->text(), native(path));
        QCOMPARE(shown_line(*viewer, 6), QStringLiteral("     7\tline 7"));
        QCOMPARE(shown_line(*viewer, 0), QStringLiteral("     1\tline 1"));
        QCOMPARE(shown_line(*viewer, 9), QStringLiteral("    10\tline 10"));
        auto* text = viewer->findChild<QPlainTextEdit*>(QStringLiteral("textBox1"));
        // Ten lines ending in a newline give exactly ten blocks, with no empty block at the end.
        QCOMPARE(text->document()->blockCount(), 10);
    }

    void open_dialog_title_and_cancel() {
        const QString path = write_file(QStringLiteral("keep.txt"), "kept\n");
        auto viewer = open_viewer(path);
        QVERIFY(viewer);
        FakePrompts prompts;  // answers with an empty path: cancelled
        // A cancelled open leaves the file shown before it, with its label and its lines.
        viewer->Open_file();
        QCOMPARE(prompts.open_titles, QStringList{QStringLiteral("参照ファイル")});
        QVERIFY(prompts.messages.isEmpty());
        QCOMPARE(viewer->findChild<QLabel*>(QStringLiteral("l_file"))->text(), native(path));
        QCOMPARE(shown_line(*viewer, 0), QStringLiteral("     1\tkept"));
    }

    // The open dialog starts in the folder of the file viewed last, in any viewer.
    void open_dialog_starts_in_last_folder() {
        const QString path = write_file(QStringLiteral("folder/start.txt"), "x\n");
        auto first = open_viewer(path);
        QVERIFY(first);
        view second(shared_);
        FakePrompts prompts;
        second.Open_file();
        // The second viewer never opened anything itself, yet its dialog starts in the folder the
        // first viewer used.
        QCOMPARE(prompts.open_folders, QStringList{QFileInfo(path).absolutePath()});
    }

    void two_viewers_show_their_own_files() {
        auto first = open_viewer(write_file(QStringLiteral("first.txt"), "alpha\nbeta\n"));
        auto second = open_viewer(write_file(QStringLiteral("second.txt"), "gamma\n"));
        QVERIFY(first && second);
        QCOMPARE(shown_line(*first, 1), QStringLiteral("     2\tbeta"));
        QCOMPARE(shown_line(*second, 0), QStringLiteral("     1\tgamma"));
        QVERIFY(first->findChild<QLabel*>(QStringLiteral("l_file"))->text().endsWith("first.txt"));
        QVERIFY(
            second->findChild<QLabel*>(QStringLiteral("l_file"))->text().endsWith("second.txt"));

        // Printing from either resets the shared state for its own job.
        QCOMPARE(print_to_recorder(*first).size(), 1u);
        // Both counters follow the job just printed: 2 for the two-line first file, then 1 for the
        // one-line second file.
        QCOMPARE(shared_->print.ilmax, 2);
        QCOMPARE(shared_->print.srccount, 2);
        QCOMPARE(print_to_recorder(*second).size(), 1u);
        QCOMPARE(shared_->print.ilmax, 1);
        QCOMPARE(shared_->print.srccount, 1);
    }

    void encodings_data() {
        QTest::addColumn<QByteArray>("bytes");
        // All three rows must show the same two lines, so the viewer has to pick the encoding from
        // the bytes alone.
        const QByteArray sjis = "\x95\xcf\x8a\xb7 \x83\x65\x83\x58\x83\x67\r\nEND\r\n";
        QTest::newRow("UTF-8") << QByteArray("変換 テスト\nEND\n");
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xef\xbb\xbf変換 テスト\r\nEND\r\n");
        QTest::newRow("Shift_JIS") << sjis;
    }
    void encodings() {
        QFETCH(QByteArray, bytes);
        auto viewer = open_viewer(write_file(QStringLiteral("enc.txt"), bytes));
        QVERIFY(viewer);
        QCOMPARE(shown_line(*viewer, 0), QStringLiteral("     1\t変換 テスト"));
        QCOMPARE(shown_line(*viewer, 1), QStringLiteral("     2\tEND"));
    }

    void cp932_characters() {
        // NEC and IBM extensions and the wave dash as Windows maps them.
        QCOMPARE(mavo_winp::decode_text("\x87\x40\xfa\x40\x81\x60\x5c"),
                 QStringLiteral("\u2460\u2170\uff5e\\"));
    }

    void pages_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QList<int>>("per_page");
        // Fifty lines fit on a page: 120 lines give 50, 50 and 20. An empty file still prints one
        // page that holds only the heading.
        QTest::newRow("120 lines") << 120 << QList<int>{50, 50, 20};
        QTest::newRow("50 lines") << 50 << QList<int>{50};
        QTest::newRow("51 lines") << 51 << QList<int>{50, 1};
        QTest::newRow("100 lines") << 100 << QList<int>{50, 50};
        QTest::newRow("1 line") << 1 << QList<int>{1};
        QTest::newRow("empty file") << 0 << QList<int>{0};
    }
    void pages() {
        QFETCH(int, lines);
        QFETCH(QList<int>, per_page);
        const QString path =
            write_file(QStringLiteral("pages%1.txt").arg(lines), numbered_text(lines).toUtf8());
        auto viewer = open_viewer(path);
        QVERIFY(viewer);

        bool ok = false;
        const auto pages = print_to_recorder(*viewer, &ok);
        QVERIFY(ok);
        QCOMPARE(pages.size(), size_t(per_page.size()));
        int next = 1;
        for (size_t p = 0; p < pages.size(); ++p) {
            // The heading, then the page's lines in order, each line drawn as its
            // number and its text on either side of the tab.
            QVERIFY(!pages[p].empty());
            QCOMPARE(pages[p][0].text, native(path));
            QStringList drawn;
            for (size_t i = 1; i < pages[p].size(); ++i) {
                // Only line numbers start at x 40. The heading starts at 8 and each line's text
                // further right. Numbers are trimmed because they are padded to six columns.
                if (pages[p][i].top_left.x() == 40.0) drawn.append(pages[p][i].text.trimmed());
            }
            QCOMPARE(drawn.size(), per_page[int(p)]);
            for (const QString& number : drawn) QCOMPARE(number, QString::number(next++));
        }
        // next ends one past the last line, so every line was printed exactly once and in order.
        QCOMPARE(next, lines + 1);
        // After the job, page holds the page count, srccount and ilmax the line count, and
        // lincount the number of lines on the last page.
        QCOMPARE(shared_->print.page, per_page.size());
        QCOMPARE(shared_->print.srccount, lines);
        QCOMPARE(shared_->print.ilmax, lines);
        QCOMPARE(shared_->print.lincount, per_page.last());
    }

    void drawn_positions_data() {
        QTest::addColumn<int>("dpi");
        QTest::newRow("100 dpi") << 100;
        QTest::newRow("600 dpi") << 600;
        QTest::newRow("1200 dpi") << 1200;
    }
    void drawn_positions() {
        QFETCH(int, dpi);
        const QString path = write_file(QStringLiteral("pos.txt"), numbered_text(60).toUtf8());
        auto viewer = open_viewer(path);
        QVERIFY(viewer);
        // Sixty lines give two pages, of 50 and 10 lines. The same positions must come out at
        // every resolution.
        const auto pages = print_to_recorder(*viewer, nullptr, dpi);
        QCOMPARE(pages.size(), 2u);
        for (const auto& page : pages) {
            const auto& heading = page[0];
            QCOMPARE(heading.text, native(path));
            QCOMPARE(heading.top_left.x(), 8.0);
            // Dividing by the scale and subtracting the ascent can leave fractions, so positions
            // are compared to within half a hundredth.
            QVERIFY2(qAbs(heading.top_left.y() - 32.0) < 0.5,
                     qPrintable(QString::number(heading.top_left.y())));
            // Every line starts with its number at x 40, 16 below the one before.
            qreal expected_y = 80.0;
            int lines = 0;
            for (size_t i = 1; i < page.size(); ++i) {
                if (page[i].top_left.x() != 40.0) continue;
                QVERIFY2(qAbs(page[i].top_left.y() - expected_y) < 0.5,
                         qPrintable(QStringLiteral("%1 at %2, expected %3")
                                        .arg(page[i].text)
                                        .arg(page[i].top_left.y())
                                        .arg(expected_y)));
                expected_y += 16.0;
                ++lines;
            }
            QCOMPARE(lines, &page == &pages[0] ? 50 : 10);
        }
        // The text after the tab: right of the number, within an inch, on the same line.
        const auto& first_page = pages[0];
        const auto text = std::find_if(first_page.begin(), first_page.end(),
                                       [](const DrawnText& t) { return t.text == "line 1"; });
        QVERIFY(text != first_page.end());
        QVERIFY2(text->top_left.x() > 60.0 && text->top_left.x() < 140.0,
                 qPrintable(QString::number(text->top_left.x())));
        QVERIFY(qAbs(text->top_left.y() - 80.0) < 0.5);
        // After the tenth line of the second page, y points at the next line: 80 + 16 × 10 = 240.
        // x is still at the number column.
        QCOMPARE(shared_->print.x, 40.0f);
        QCOMPARE(shared_->print.y, 80.0f + 16 * 10);
    }

    void print_font() {
        auto viewer = open_viewer(write_file(QStringLiteral("font.txt"), "x\n"));
        QVERIFY(viewer);
        RecordingPage page(100);
        QPainter painter(&page);
        bool more = true;
        // With the state reset and ilmax at one line, a single call draws the only page and sets
        // more to false.
        shared_->print = mavo_winp::view_print_state{};
        shared_->print.ilmax = 1;
        viewer->printDocument1_PrintPage(painter, more);
        QVERIFY(!more);
        // The font and pen left on the painter after the page are the ones the page was drawn
        // with.
        QCOMPARE(painter.font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
        QCOMPARE(painter.font().pointSize(), 10);
        QVERIFY(!painter.font().bold() && !painter.font().italic());
        QCOMPARE(painter.pen().color(), QColor(Qt::black));
    }

    void printed_pdf_pages_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("pages");
        QTest::newRow("120 lines") << 120 << 3;
        QTest::newRow("50 lines") << 50 << 1;
        // An empty file still gives a PDF with one page.
        QTest::newRow("empty file") << 0 << 1;
    }
    void printed_pdf_pages() {
        QFETCH(int, lines);
        QFETCH(int, pages);
        auto viewer = open_numbered(QStringLiteral("pdf%1.txt").arg(lines), lines);
        QVERIFY(viewer);
        FakePrompts prompts;
        // pdf_path sends the print job to that file. print_dialogs counts the print dialogs shown.
        prompts.pdf_path = dir_.filePath(QStringLiteral("out%1.pdf").arg(lines));
        viewer->Print();
        QVERIFY(prompts.messages.isEmpty());
        QCOMPARE(prompts.print_dialogs, 1);
        QCOMPARE(pdf_pages(prompts.pdf_path), pages);
    }

    void print_refused_without_file() {
        view viewer(shared_);
        FakePrompts prompts;
        prompts.pdf_path = dir_.filePath(QStringLiteral("never.pdf"));
        // With no file loaded, printing shows only the message: no dialog and no output file.
        viewer.Print();
        QCOMPARE(prompts.messages,
                 QStringList{
                     QStringLiteral(" ファイル指定がされていません。正しく指定してください。 ")});
        QCOMPARE(prompts.print_dialogs, 0);
        QVERIFY(!QFile::exists(prompts.pdf_path));
    }

    // With nowhere to print (Windows with no printer), 印刷 says so and shows no print dialog.
    void print_refused_without_printer() {
        auto viewer = open_viewer(write_file(QStringLiteral("noprinter.txt"), "x\n"));
        QVERIFY(viewer);
        FakePrompts prompts;
        prompts.printing_possible = false;
        prompts.pdf_path = dir_.filePath(QStringLiteral("noprinter.pdf"));
        viewer->show();
        QVERIFY(QTest::qWaitForWindowActive(viewer.get()));
        // Alt+P opens the print menu. The popup appears asynchronously, so the test waits for it
        // before pressing P.
        QTest::keyClick(viewer.get(), Qt::Key_P, Qt::AltModifier);  // the 印刷(&P) menu
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_P);  // its 印刷(&P)
        QTRY_COMPARE(prompts.messages,
                     QStringList{QStringLiteral(
                         " プリンタがありません。プリンタを設定してから印刷してください。 ")});
        // The message is shown with the viewer as its owner.
        QCOMPARE(prompts.owners, QList<QWidget*>{viewer.get()});
        QCOMPARE(prompts.print_dialogs, 0);
        QVERIFY(!QFile::exists(prompts.pdf_path));
    }

    void print_cancelled() {
        auto viewer = open_viewer(write_file(QStringLiteral("cancel.txt"), "x\n"));
        QVERIFY(viewer);
        FakePrompts prompts;
        // confirm_print false dismisses the print dialog. The job then writes nothing and reports
        // nothing.
        prompts.confirm_print = false;
        prompts.pdf_path = dir_.filePath(QStringLiteral("cancelled.pdf"));
        viewer->Print();
        QCOMPARE(prompts.print_dialogs, 1);
        QVERIFY(prompts.messages.isEmpty());
        QVERIFY(!QFile::exists(prompts.pdf_path));
    }

    void print_failure_reported() {
        auto viewer = open_viewer(write_file(QStringLiteral("fail.txt"), "x\n"));
        QVERIFY(viewer);
        FakePrompts prompts;
        // The folder does not exist, so writing the PDF fails, and the failure is reported in
        // exactly one message.
        prompts.pdf_path = dir_.filePath(QStringLiteral("no/such/folder/out.pdf"));
        viewer->Print();
        QCOMPARE(prompts.messages.size(), 1);
    }

    void unreadable_file_data() {
        QTest::addColumn<QString>("name");  // in the temporary folder, or absolute
        QTest::newRow("missing") << QStringLiteral("missing.txt");
        QTest::newRow("folder") << QStringLiteral("folder");
#ifdef Q_OS_UNIX
        // Devices and FIFOs have no end to read up to: they are not opened at all.
        QTest::newRow("endless device") << QStringLiteral("/dev/zero");
        QTest::newRow("empty device") << QStringLiteral("/dev/null");
        QTest::newRow("link to a device") << QStringLiteral("zero-link");
        QTest::newRow("FIFO without a writer") << QStringLiteral("fifo");
#endif
    }
    void unreadable_file() {
        QFETCH(QString, name);
        const QString good = write_file(QStringLiteral("good.txt"), "good\n");
        auto viewer = open_viewer(good);
        QVERIFY(viewer);

        FakePrompts prompts;
        // Absolute Unix paths are used as given; other names are taken inside the temporary
        // folder.
        prompts.next_file = name.startsWith(u'/') ? name : dir_.filePath(name);
        viewer->Open_file();
        QCOMPARE(
            prompts.messages,
            QStringList{
                QStringLiteral(" ファイルを読み込めません：%1 ").arg(native(prompts.next_file))});
        QCOMPARE(viewer->findChild<QLabel*>(QStringLiteral("l_file"))->text(), native(good));
        QCOMPARE(shown_line(*viewer, 0), QStringLiteral("     1\tgood"));
        // After the failed open the viewer still prints the good file, as a heading plus one
        // number and one text.
        QCOMPARE(print_to_recorder(*viewer)[0].size(), 3u);  // heading, number, text
    }

    // A job announces every page in the progress window before drawing it; the window
    // shows only once the job has run about half a second.
    void print_progress_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("page_ms");  // extra time each page takes
        QTest::addColumn<bool>("shown");
        // 150 lines make 3 pages, which finish at once. 300 lines make 6 pages of 250 ms each, so
        // about half a second has passed after page 2 and the window appears for a later page.
        QTest::newRow("quick job: no window") << 150 << 0 << false;
        QTest::newRow("slow job: window") << 300 << 250 << true;
    }
    void print_progress() {
        QFETCH(int, lines);
        QFETCH(int, page_ms);
        QFETCH(bool, shown);
        auto viewer = open_numbered(QStringLiteral("progress%1.txt").arg(lines), lines);
        QVERIFY(viewer);
        FakePrompts prompts;
        prompts.pdf_path = dir_.filePath(QStringLiteral("progress%1.pdf").arg(lines));
        QList<int> pages;
        QStringList seen;  // label of each page while the window is visible
        // Runs each time a page is announced, before that page is drawn.
        connect(viewer.get(), &view::printing_page, this, [&](int page) {
            pages << page;
            auto* progress = viewer->findChild<mavo_winp::PrintProgress*>();
            QVERIFY(progress);
            QCOMPARE(progress->labelText(),
                     QStringLiteral("%1 ページ目を印刷しています").arg(page));
            if (progress->isVisible()) {
                seen << progress->labelText();
                QCOMPARE(progress->windowTitle(), QStringLiteral("印刷中"));
                QCOMPARE(progress->windowModality(), Qt::ApplicationModal);
                auto* cancel = progress->findChild<QPushButton*>();
                QVERIFY(cancel && cancel->isVisible());
                QCOMPARE(cancel->text(), QStringLiteral("キャンセル"));
            }
            QTest::qSleep(page_ms);
        });
        viewer->Print();
        QVERIFY(prompts.messages.isEmpty());
        // Division rounding up: 150 lines give 3 pages, 300 give 6.
        const int page_count = (lines + 49) / 50;
        QList<int> all;
        for (int p = 1; p <= page_count; ++p) all << p;
        QCOMPARE(pages, all);
        QCOMPARE(pdf_pages(prompts.pdf_path), page_count);
        QCOMPARE(!seen.isEmpty(), shown);
        if (shown)
            QVERIFY2(!seen.contains(QStringLiteral("1 ページ目を印刷しています")), "shown at once");
        // After the job the progress window is no longer a child of the viewer.
        QVERIFY(!viewer->findChild<mavo_winp::PrintProgress*>());
    }

    // Cancelling stops the job before the next page: the pages drawn so far are
    // dropped with the printer's file, and no further page is drawn.
    void print_cancelled_while_printing_data() {
        QTest::addColumn<bool>("escape");  // else the cancel button
        QTest::newRow("cancel button after page 2") << false;
        QTest::newRow("Escape after page 2") << true;
    }
    void print_cancelled_while_printing() {
        QFETCH(bool, escape);
        // 500 lines make 10 pages. The job is cancelled while page 3 is being announced.
        auto viewer = open_numbered(QStringLiteral("long.txt"), 500);
        QVERIFY(viewer);
        FakePrompts prompts;
        prompts.pdf_path = dir_.filePath(QStringLiteral("cancelled-job.pdf"));
        QList<int> pages;
        connect(viewer.get(), &view::printing_page, this, [&](int page) {
            pages << page;
            if (page != 3) return;
            auto* progress = viewer->findChild<mavo_winp::PrintProgress*>();
            if (escape) {
                // The Escape key needs an exposed window to go to, and the window may not be
                // showing yet this early in the job, so it is shown first.
                progress->show();
                QVERIFY(QTest::qWaitForWindowExposed(progress));
                QTest::keyClick(progress, Qt::Key_Escape);
            } else {
                progress->findChild<QPushButton*>()->click();
            }
        });
        viewer->Print();
        QCOMPARE(pages, (QList<int>{1, 2, 3}));
        // 100 lines is two full pages of 50. Page 3 was announced but drew none of its lines.
        QCOMPARE(shared_->print.srccount, 100);  // pages 1 and 2, nothing of page 3
        QCOMPARE(shared_->print.page, 3);
        QVERIFY(prompts.messages.isEmpty());
        QVERIFY(!QFile::exists(prompts.pdf_path));
    }

    void commands_dispatch() {
        // The viewer keeps deleting itself when closed, and the QPointer detects that.
        QPointer<view> viewer = new view(shared_);
        viewer->show();
        FakePrompts prompts;
        auto* bar = viewer->findChild<QToolBar*>(QStringLiteral("toolBar1"));
        // The first toolbar button opens a file and the second prints. With no file loaded,
        // printing shows a message.
        qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions()[0]))->click();
        QCOMPARE(prompts.open_titles.size(), 1);
        qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions()[1]))->click();
        QCOMPARE(prompts.messages.size(), 1);

        viewer->findChild<QAction*>(QStringLiteral("menuItem2"))->trigger();
        QCOMPARE(prompts.open_titles.size(), 2);
        viewer->findChild<QAction*>(QStringLiteral("menuItem7"))->trigger();
        QCOMPARE(prompts.messages.size(), 2);
        // The slot is called by name through the meta-object, so it must stay invokable with an
        // int button index.
        QVERIFY(QMetaObject::invokeMethod(viewer, "toolBar1_ButtonClick", Q_ARG(int, 0)));
        QVERIFY(QMetaObject::invokeMethod(viewer, "toolBar1_ButtonClick", Q_ARG(int, 1)));
        QCOMPARE(prompts.open_titles.size(), 3);
        QCOMPARE(prompts.messages.size(), 3);

        // Closing a viewer ends it; it was created with new and deletes itself.
        viewer->findChild<QAction*>(QStringLiteral("menuItem3"))->trigger();
        QTRY_VERIFY(viewer.isNull());
    }

    // How fast it loads is measured in bench/view_bench.cpp.
    void large_file_loads_whole() {
        // 30,000 Intel HEX data records of 16 bytes.
        QByteArray hex;
        for (int i = 0; i < 30'000; ++i) {
            // Addresses wrap at 0x10000. The checksum is the two's-complement low byte of the
            // record's byte sum. For the last record, i = 29999: the address is 0x52F0, the sum is
            // 0x10 + 0x52 + 0xF0 + 120 = 458, and -458 & 0xff = 0x36.
            const int address = i * 16 % 0x10000;
            int sum = 0x10 + (address >> 8) + (address & 0xff) + 120;  // 120: bytes 0..15
            hex += QString::asprintf(":10%04X00000102030405060708090A0B0C0D0E0F%02X\n", address,
                                     -sum & 0xff)
                       .toLatin1();
        }
        const auto viewer = open_viewer(write_file(QStringLiteral("big.HEX"), hex));
        QVERIFY(viewer);
        auto* text = viewer->findChild<QPlainTextEdit*>(QStringLiteral("textBox1"));
        // One block per record: the whole file loads, with no limit on the number of lines.
        QCOMPARE(text->document()->blockCount(), 30'000);
        QCOMPARE(shown_line(*viewer, 29'999),
                 QStringLiteral(" 30000\t:1052F000000102030405060708090A0B0C0D0E0F36"));
    }
};

QTEST_MAIN(TestView)
#include "test_view.moc"
