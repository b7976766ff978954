// The image report dialog: the command line's figures under Japanese labels in a monospaced
// face, by keyboard, its size selector and copy button, the picture of a known layout and its
// legend, and the menu item that opens it after a successful conversion.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "fake_prompts.h"
#include "talvane/image_report.h"
#include "talvane/job.h"
#include "talvane/rom_devices.h"
#include "ui/form1.h"
#include "ui/image_info_dialog.h"
#include "ui/image_report_ja.h"
#include "ui/rom_map_view.h"

using talvane::AddressRange;
using talvane::filled_ranges;
using talvane::image_figures;
using talvane::image_report;
using talvane::RomImage;

using mavo_winp::Form1;
using mavo_winp::ImageInfoDialog;
using mavo_winp::RomMapView;

namespace {

// An image with the given ranges filled with `value`, from a source with an end record.
std::shared_ptr<const RomImage> image_of(const std::vector<AddressRange>& ranges,
                                         std::uint8_t value = 0x3C, bool ended = true) {
    auto image = std::make_shared<RomImage>();
    for (const AddressRange& r : ranges) {
        const std::vector<std::uint8_t> bytes(r.bytes(), value);
        image->place(r.first, bytes.data(), bytes.size());
    }
    if (ended) image->note_end_record();
    return image;
}

QString expected_report(const RomImage& image, std::uint32_t size) {
    return mavo_winp::japanese_image_report(image_figures(image, filled_ranges(image), size));
}

// The same as the dialog shows it for the smallest size that holds the image.
QString smallest_report(const RomImage& image) {
    const std::vector<AddressRange> ranges = filled_ranges(image);
    talvane::ImageFigures f = image_figures(image, ranges, talvane::default_rom_size(ranges));
    f.smallest_rom = true;
    return mavo_winp::japanese_image_report(f);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The figures of a report in order: addresses, ranges, hex values, and counts. The parts the
// ROM size line names after the size are worded apart, and checked apart.
QString figures_of(const QString& report) {
    static const QRegularExpression figure(
        QStringLiteral("[0-9A-F]{6}-[0-9A-F]{6}|0x[0-9A-F]+|(?<![-0-9A-Za-z])[0-9]+(?=[KM ])"));
    static const QRegularExpression parts(
        QStringLiteral("(?m)^(ROM[^\n]*?(バイト|bytes)\\))[^\n]+"));
    QStringList out;
    for (const auto& match :
         figure.globalMatch(QString(report).replace(parts, QStringLiteral("\\1"))))
        out << match.captured();
    return out.join(u' ');
}

// The command line's report of the same image and device.
QString english_report(const RomImage& image, std::uint32_t size) {
    return QString::fromStdString(image_report(image, filled_ranges(image), size));
}

QByteArray srec(char type, unsigned address, const QByteArray& data) {
    QByteArray body;
    body.append(char(data.size() + 3));
    body.append(char(address >> 8));
    body.append(char(address & 0xFF));
    body.append(data);
    unsigned sum = 0;
    for (char c : body) sum += static_cast<unsigned char>(c);
    body.append(char(~sum & 0xFF));
    return QByteArray("S") + type + body.toHex().toUpper() + '\n';
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

class TestImageInfo : public QObject {
    Q_OBJECT

    template <typename T>
    static T* child(QWidget* parent, const char* name) {
        T* c = parent->findChild<T*>(QString::fromLatin1(name));
        if (!c) qFatal("no child %s", name);
        return c;
    }

    static std::unique_ptr<ImageInfoDialog> shown(std::shared_ptr<const RomImage> image) {
        auto dialog = std::make_unique<ImageInfoDialog>(std::move(image));
        dialog->show();
        dialog->activateWindow();
        if (!QTest::qWaitForWindowActive(dialog.get())) qFatal("dialog not active");
        return dialog;
    }

  private slots:
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    }

    void showsTheReportForTheSmallestDevice() {
        const auto image = image_of({{0x0000, 0x00FF}, {0x1F000, 0x1F00F}});
        const auto dialog = shown(image);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("イメージ情報"));
        QCOMPARE(dialog->romSize(), 0x20000u);
        QCOMPARE(child<QComboBox>(dialog.get(), "romSize")->currentText(),
                 QStringLiteral("128 KiB (27C010)"));
        QCOMPARE(dialog->reportText(), smallest_report(*image));
        QVERIFY(dialog->reportText().contains(
            QStringLiteral("ROMサイズ     128K (0x020000 バイト)、ファイルが収まる最小：27C010 "
                           "×1、または 27C512 ×2 (ペア)\n")));
        QVERIFY(dialog->reportText().contains(
            QStringLiteral("              01F000-01F00F  16 バイト\n")));
        QCOMPARE(figures_of(dialog->reportText()), figures_of(english_report(*image, 0x20000)));
    }

    // Every line of the command line's report, its figures under a Japanese label.
    void japaneseLabelsSameFigures() {
        auto image = std::make_shared<RomImage>();
        const std::vector<std::uint8_t> bytes{1, 2, 3, 4};
        image->place(0x0000, bytes.data(), bytes.size());
        image->place(0x0002, bytes.data() + 2, 1);
        image->place_byte(0x0800, 0x5A);
        const QString text = expected_report(*image, 0x1000);
        QCOMPARE(text,
                 QStringLiteral(
                     "範囲          000000-000003  4 バイト\n"
                     "              000800-000800  1 バイト\n"
                     "使用          5 バイト、2 範囲\n"
                     "ROMサイズ     4K (0x001000 バイト)\n"
                     "チェックサム  0x000FEB69 (16ビット 0xEB69)、空きバイト FF\n"
                     "CRC-32        0xAEED0115\n"
                     "偶数番地      D8–D15, EVEN/U チップ 2K：チェックサム 0x0007F561 (16ビット "
                     "0xF561)、CRC-32 0xC8E3B429\n"
                     "奇数番地      D0–D7, ODD/L チップ 2K：チェックサム 0x0007F608 (16ビット "
                     "0xF608)、CRC-32 0xF496926B\n"
                     "警告          1 バイトが二度以上書き込まれています\n"
                     "警告          終了レコード (S8/S9) なし：ソースが途中で切れている可能性\n"));
        QCOMPARE(figures_of(text), figures_of(english_report(*image, 0x1000)));
        // A device that does not hold the image (the command line's failed run) names what
        // lies above it.
        const QString small = expected_report(*image, 0x400);
        QVERIFY(small.contains(
            QStringLiteral("エラー        000800-000800 が ROM の外にあります (1 バイト使用)\n")));
        QCOMPARE(figures_of(small), figures_of(english_report(*image, 0x400)));
        // A pair of a named part in 16BIT: the sockets exchanged, the files named.
        talvane::ImageFigures pair = image_figures(*image, filled_ranges(*image), 0x1000);
        pair.pair = true;
        pair.device = talvane::find_rom_device("2716");
        pair.swapped = true;
        pair.odd_file = "R_ODD.bin";
        const QString named = mavo_winp::japanese_image_report(pair);
        QVERIFY(
            named.contains(QStringLiteral("ROMサイズ     4K (0x001000 バイト)、2716 ×2 (ペア)\n")));
        QVERIFY(named.contains(QStringLiteral("偶数番地      D0–D7, ODD/L チップ 2K：")));
        QVERIFY(named.contains(QStringLiteral("奇数番地      D8–D15, EVEN/U チップ 2K：")));
        QVERIFY(named.contains(QStringLiteral("、書き出し先 R_ODD.bin\n")));
    }

    // The report's face is monospaced for Latin and Japanese alike: a Japanese character is
    // exactly two digits wide, so the columns stand.
    void reportFaceIsMonospaced() {
        const auto dialog = shown(image_of({{0x10, 0x1F}}));
        auto* report = child<QPlainTextEdit>(dialog.get(), "report");
        const QFontMetricsF metrics(report->font());
        const qreal digit = metrics.horizontalAdvance(u'0');
        QVERIFY(digit > 0);
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("iW.M")), 4 * digit);
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("チェックサム")), 12 * digit);
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("範囲使用")), 8 * digit);
        // The labels' column: every figure after a label starts at the same place.
        for (const QString& line : dialog->reportText().split(u'\n', Qt::SkipEmptyParts))
            QCOMPARE(metrics.horizontalAdvance(line.left(
                         line.indexOf(QRegularExpression(QStringLiteral("(?<=  )[^ ]"))))),
                     14 * digit);
    }

    void closesByKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("fromSizes");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter") << int(Qt::Key_Return) << false << int(QDialog::Accepted);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << false << int(QDialog::Accepted);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false << int(QDialog::Rejected);
        QTest::newRow("Enter in the sizes")
            << int(Qt::Key_Return) << true << int(QDialog::Accepted);
        QTest::newRow("Escape in the sizes")
            << int(Qt::Key_Escape) << true << int(QDialog::Rejected);
    }

    void closesByKeyboard() {
        QFETCH(int, key);
        QFETCH(bool, fromSizes);
        QFETCH(int, result);
        const auto dialog = shown(image_of({{0x10, 0x1F}}));
        if (fromSizes) {
            QTest::keyClick(dialog.get(), Qt::Key_S, Qt::AltModifier);  // the label's mnemonic
            QCOMPARE(QApplication::focusWidget(), child<QComboBox>(dialog.get(), "romSize"));
        } else {
            QCOMPARE(QApplication::focusWidget(), child<QPushButton>(dialog.get(), "closeButton"));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), result);
    }

    // Arrow keys in the sizes pick a larger device and the checksums follow; no size below
    // the image can be picked.
    void sizeSelectorRecomputes() {
        const auto image = image_of({{0x0000, 0x07FF}}, 0x01);
        const auto dialog = shown(image);
        auto* sizes = child<QComboBox>(dialog.get(), "romSize");
        QCOMPARE(dialog->romSize(), 0x800u);
        // Each size alone, and from 2K as a pair of chips of half of it.
        QCOMPARE(sizes->count(), 21);
        QCOMPARE(sizes->itemText(0), QStringLiteral("1 KiB"));
        QCOMPARE(sizes->itemText(1), QStringLiteral("2 KiB (2716)"));
        QCOMPARE(sizes->itemText(2), QStringLiteral("2 KiB (1K ×2 ペア)"));
        QCOMPARE(sizes->itemText(12), QStringLiteral("64 KiB (27C256 ×2 ペア)"));
        QCOMPARE(sizes->itemText(20), QStringLiteral("1 MiB (27C040 ×2 ペア)"));
        auto* model = static_cast<QStandardItemModel*>(sizes->model());
        QVERIFY(!model->item(0)->isEnabled());
        QVERIFY(model->item(1)->isEnabled());

        QTest::keyClick(dialog.get(), Qt::Key_S, Qt::AltModifier);
        QTest::keyClick(sizes, Qt::Key_Down);
        QCOMPARE(dialog->romSize(), 0x800u);
        QVERIFY(dialog->romPair());
        QVERIFY(dialog->reportText().contains(
            QStringLiteral("ROMサイズ     2K (0x000800 バイト)、1K ×2 (ペア)\n")));
        QTest::keyClick(sizes, Qt::Key_Down);
        QCOMPARE(dialog->romSize(), 0x1000u);
        QVERIFY(!dialog->romPair());
        QCOMPARE(dialog->reportText(), expected_report(*image, 0x1000));
        // 0x800 bytes of 01 and 0x800 blank bytes of FF.
        QVERIFY(dialog->reportText().contains(
            QStringLiteral("チェックサム  0x00080000 (16ビット 0x0000)、空きバイト FF\n")));
        QTest::keyClick(sizes, Qt::Key_End);
        QCOMPARE(dialog->romSize(), 0x100000u);
        QVERIFY(dialog->reportText().contains(
            QStringLiteral("ROMサイズ     1M (0x100000 バイト)、27C040 ×2 (ペア)\n")));
        QTest::keyClick(sizes, Qt::Key_Home);
        QCOMPARE(dialog->romSize(), 0x800u);  // 1K is below the image
    }

    // コピー(C) by its mnemonic and by the mouse: the clipboard holds the Japanese report as
    // shown, with the command line's figures; the dialog stays open.
    void copyPutsTheReportOnTheClipboard_data() {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("Alt+C") << true;
        QTest::newRow("click") << false;
    }
    void copyPutsTheReportOnTheClipboard() {
        QFETCH(bool, byKeyboard);
        const auto image = image_of({{0x400, 0x4FF}, {0x801, 0x802}}, 0x3C, false);
        const auto dialog = shown(image);
        auto* copy = child<QPushButton>(dialog.get(), "copyButton");
        QCOMPARE(copy->text(), QStringLiteral("コピー(&C)"));
        QApplication::clipboard()->clear();
        if (byKeyboard) {
            QTest::keyClick(dialog.get(), Qt::Key_C, Qt::AltModifier);  // clicks a moment later
        } else {
            QTest::mouseClick(copy, Qt::LeftButton);
        }
        QTRY_VERIFY(!QApplication::clipboard()->text().isEmpty());
        const QString copied = QApplication::clipboard()->text();
        QCOMPARE(copied, dialog->reportText());
        QCOMPARE(copied, smallest_report(*image));
        QCOMPARE(figures_of(copied), figures_of(english_report(*image, 0x1000)));
        for (const char* label : {"範囲", "使用", "ROMサイズ", "チェックサム", "空きバイト FF",
                                  "CRC-32", "偶数番地", "奇数番地"}) {
            QVERIFY2(copied.contains(QString::fromUtf8(label)), label);
        }
        QVERIFY(copied.endsWith(QStringLiteral(
            "警告          終了レコード (S8/S9) なし：ソースが途中で切れている可能性\n")));
        QVERIFY(dialog->isVisible());
    }

    // A screen reader reads the map as a picture whose description gives the device and the
    // ranges as the report's 範囲 lines give them, and follows the size chosen.
    void mapReadAsItsRanges() {
        const auto dialog = shown(image_of({{0x0000, 0x00FF}, {0x1F000, 0x1F00F}}));
        auto* map = child<RomMapView>(dialog.get(), "romMap");
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(map);
        QVERIFY(read);
        QCOMPARE(read->role(), QAccessible::Graphic);
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("ROMマップ"));
        QCOMPARE(read->text(QAccessible::Description),
                 QStringLiteral("ROMサイズ 128K、範囲 000000-0000FF  256 バイト、"
                                "01F000-01F00F  16 バイト"));
        QVERIFY(dialog->reportText().startsWith(
            QStringLiteral("範囲          000000-0000FF  256 バイト\n"
                           "              01F000-01F00F  16 バイト\n")));
        QTest::keyClick(dialog.get(), Qt::Key_S, Qt::AltModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QVERIFY(read->text(QAccessible::Description).startsWith(QStringLiteral("ROMサイズ 1M、")));
        QCOMPARE(mavo_winp::japanese_ranges({}, 0x400), QStringLiteral("ROMサイズ 1K、範囲 なし"));
    }

    // Tab from the close button reaches every control in reading order and comes back; the
    // map shows when it has the keyboard.
    void tabReachesEveryControl() {
        const auto dialog = shown(image_of({{0x10, 0x1F}}));
        auto* map = child<RomMapView>(dialog.get(), "romMap");
        const QImage unfocused = map->grab().toImage();
        QStringList met;
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            met << QApplication::focusWidget()->objectName();
            if (QApplication::focusWidget() == map) QVERIFY(map->grab().toImage() != unfocused);
        }
        QCOMPARE(met, (QStringList{"report", "romMap", "romSize", "pairName", "pairFormat",
                                   "pairButton", "copyButton", "closeButton"}));
    }

    // ROMペア書き出し(P)… by keyboard: the name and the format chosen in the dialog, the folder
    // asked for; each chip's bytes (chip address = ROM address / 2, 16BIT's swap as written),
    // the status and the report naming the files. Cancelled, or refused: nothing written.
    void writesThePairByKeyboard_data() {
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QString>("evenName");
        QTest::addColumn<QByteArray>("even");
        QTest::addColumn<QByteArray>("odd");
        // ROM bytes 01 02 03 04 at 0x10: the even chip holds 01 03 at 8, the odd one 02 04.
        QByteArray evenBin(0x200, '\xFF');
        QByteArray oddBin(0x200, '\xFF');
        evenBin.replace(8, 2, QByteArray("\x01\x03", 2));
        oddBin.replace(8, 2, QByteArray("\x02\x04", 2));
        // Lines end the platform's text way.
#ifdef Q_OS_WIN
        const QByteArray eol("\r\n");
#else
        const QByteArray eol("\n");
#endif
        QTest::newRow("Intel HEX") << false << QStringLiteral("U1_EVEN.HEX")
                                   << QByteArray(":020008000103F2" + eol + ":00000001FF" + eol)
                                   << QByteArray(":020008000204F0" + eol + ":00000001FF" + eol);
        QTest::newRow("bin") << true << QStringLiteral("U1_EVEN.bin") << evenBin << oddBin;
    }
    void writesThePairByKeyboard() {
        QFETCH(bool, raw);
        QFETCH(QString, evenName);
        QFETCH(QByteArray, even);
        QFETCH(QByteArray, odd);
        FakePrompts prompts;
        QTemporaryDir dir;
        auto image = std::make_shared<RomImage>();
        const std::uint8_t bytes[] = {1, 2, 3, 4};
        image->place(0x10, bytes, 4);
        image->note_end_record();
        const auto dialog = shown(image);
        auto* button = child<QPushButton>(dialog.get(), "pairButton");
        QCOMPARE(button->text(), QStringLiteral("ROMペア書き出し(&P)…"));

        // Cancelled: nothing asked of the engine, nothing written.
        QTest::keyClick(dialog.get(), Qt::Key_P, Qt::AltModifier);
        QTRY_COMPARE(prompts.folder_calls, 1);
        QVERIFY(QDir(dir.path()).isEmpty());

        QTest::keyClick(dialog.get(), Qt::Key_N, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(dialog.get(), "pairName"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("U1"));
        QTest::keyClick(dialog.get(), Qt::Key_F, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), child<QComboBox>(dialog.get(), "pairFormat"));
        if (raw) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        prompts.next_folder = dir.path();
        QTest::keyClick(dialog.get(), Qt::Key_P, Qt::AltModifier);
        QTRY_COMPARE(prompts.folder_calls, 2);
        const QString oddName =
            QString(evenName).replace(QStringLiteral("EVEN"), QStringLiteral("ODD"));
        QTRY_COMPARE(readFile(dir.filePath(evenName)), even);
        QCOMPARE(readFile(dir.filePath(oddName)), odd);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
        QVERIFY2(dialog->pairStatus().contains(QDir::toNativeSeparators(dir.path())) &&
                     dialog->pairStatus().contains(evenName) &&
                     dialog->pairStatus().contains(oddName),
                 qPrintable(dialog->pairStatus()));
        QVERIFY(dialog->reportText().contains(QStringLiteral("、書き出し先 ") + evenName + u'\n'));
        QVERIFY(dialog->reportText().contains(QStringLiteral("、書き出し先 ") + oddName + u'\n'));

        // A folder under the odd chip's name: refused before either file is written.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("other/U1_ODD") + evenName.mid(7)));
        prompts.next_folder = dir.filePath(QStringLiteral("other"));
        QTest::keyClick(dialog.get(), Qt::Key_P, Qt::AltModifier);
        QTRY_VERIFY(dialog->pairStatus().startsWith(QStringLiteral("書き出せません: ")));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("other"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // Under the map, a block of each colour and its meaning.
    void legendUnderTheMap() {
        const auto dialog = shown(image_of({{0x10, 0x1F}}));
        const struct {
            const char* name;
            QColor colour;
            QString text;
        } keys[] = {{"legendFull", RomMapView::kFullColor, QStringLiteral("使用")},
                    {"legendPartial", RomMapView::kPartialColor, QStringLiteral("一部使用")},
                    {"legendBlank", RomMapView::kBlankColor, QStringLiteral("空き")}};
        const QWidget* map = child<RomMapView>(dialog.get(), "romMap");
        for (const auto& key : keys) {
            auto* block = child<QLabel>(dialog.get(), key.name);
            const QImage swatch = block->pixmap().toImage();
            QCOMPARE(QColor(swatch.pixel(swatch.rect().center())), key.colour);
            auto* text = child<QLabel>(dialog.get(), (QByteArray(key.name) + "Text").constData());
            QCOMPARE(text->text(), key.text);
            QVERIFY(text->isVisible());
            QVERIFY(block->mapTo(dialog.get(), QPoint()).y() >=
                    map->mapTo(dialog.get(), QPoint(0, map->height())).y());
        }
    }

    // A 64K device: blocks of 64 bytes, 32 to a row. Block 0 full, block 1 holds 8 bytes,
    // block 2 blank, block 33 (second row) full, the last block full.
    void pictureOfAKnownLayout() {
        RomMapView map;
        map.setRanges({{0x0000, 0x0047}, {0x0840, 0x087F}, {0xFFC0, 0xFFFF}}, 0x10000);
        map.resize(map.sizeHint());
        QCOMPARE(map.blockBytes(), 64u);
        const QImage picture = map.grab().toImage();
        const struct {
            int block;
            QColor colour;
        } expected[] = {{0, RomMapView::kFullColor},     {1, RomMapView::kPartialColor},
                        {2, RomMapView::kBlankColor},    {32, RomMapView::kBlankColor},
                        {33, RomMapView::kFullColor},    {34, RomMapView::kBlankColor},
                        {1022, RomMapView::kBlankColor}, {1023, RomMapView::kFullColor}};
        for (const auto& e : expected) {
            const QPoint centre = map.blockRect(e.block).center();
            QCOMPARE(QColor(picture.pixel(centre)), e.colour);
            QCOMPARE(map.blockAt(centre), e.block);
        }
        QCOMPARE(map.blockToolTip(1), QStringLiteral("000040-00007F  8 / 64 バイト"));
        QCOMPARE(map.blockToolTip(1023), QStringLiteral("00FFC0-00FFFF  64 / 64 バイト"));

        // Address marks left of every fourth row: ink beside row 0 and row 4, none beside
        // rows 1 to 3.
        const auto ink = [&](int row) {
            const QRect cell = map.blockRect(row * RomMapView::kColumns);
            int dark = 0;
            for (int x = 0; x < cell.left() - 2; ++x)
                for (int y = cell.top(); y <= cell.bottom(); ++y)
                    dark += QColor(picture.pixel(x, y)).lightness() < 128;
            return dark;
        };
        QVERIFY(ink(0) > 0);
        QVERIFY(ink(4) > 0);
        QCOMPARE(ink(2), 0);
    }

    // The 変換 menu's item: disabled until a run succeeds, opens the report of that run,
    // disabled again after a failed run.
    void menuItemFollowsTheLastRun() {
        FakePrompts prompts;
        Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* item = form.findChild<QAction*>(QStringLiteral("menuItemImageInfo"));
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("イメージ情報(&I)"));
        QVERIFY(!item->isEnabled());

        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("prog.mot"));
        QVERIFY(writeFile(source, srec('1', 0x0100, "ABCDEFGH") + srec('9', 0, QByteArray())));
        prompts.next_file = source;
        form.Open_src();
        form.Conv();
        QVERIFY2(prompts.messages.isEmpty(), qPrintable(prompts.messages.join('\n')));
        QVERIFY(item->isEnabled());
        item->trigger();
        auto* dialog = form.findChild<ImageInfoDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(dialog->reportText().startsWith(
            QStringLiteral("範囲          000100-000107  8 バイト\n")));
        QVERIFY(!dialog->reportText().contains(QStringLiteral("終了レコード")));
        QTRY_COMPARE(QApplication::focusWidget(), child<QPushButton>(dialog, "closeButton"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog->isVisible());
        QTRY_VERIFY(form.findChild<ImageInfoDialog*>() == nullptr);  // deleted on close

        // A source cut short after a whole record: converted, the window says so once, and the
        // dialog warns.
        QVERIFY(writeFile(source, srec('1', 0x0100, "ABCDEFGH")));
        form.Conv();
        QCOMPARE(prompts.messages.size(), 1);
        QVERIFY2(prompts.messages[0].contains(QStringLiteral("終了レコード (S8/S9) がありません")),
                 qPrintable(prompts.messages[0]));
        prompts.messages.clear();
        item->trigger();
        dialog = form.findChild<ImageInfoDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(dialog->reportText().endsWith(QStringLiteral(
            "警告          終了レコード (S8/S9) なし：ソースが途中で切れている可能性\n")));
        dialog->close();
        QTRY_VERIFY(form.findChild<ImageInfoDialog*>() == nullptr);

        QVERIFY(writeFile(source, QByteArray("S1 not a record\n")));
        form.Conv();
        QCOMPARE(prompts.messages.size(), 1);
        QVERIFY(!item->isEnabled());
    }
};

QTEST_MAIN(TestImageInfo)
#include "test_image_info.moc"
