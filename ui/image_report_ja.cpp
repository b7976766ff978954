/*
 * Builds the Japanese text of the image report, the one-line range summary, and the report's font.
 * japanese_image_report reads the figures in a fixed order: ranges, bytes used, ROM size and
 * device, any data above the ROM, the whole image's sums, each chip's sums and file, then the
 * warnings. Each line goes through Lines, which pads its label to one column count measured by
 * columns(). The hex, range and sum helpers are shared, so the 範囲 lines and japanese_ranges give a
 * range in the same form.
 */
#include "image_report_ja.h"

#include <QFontDatabase>
#include <QStringList>

using talvane::AddressRange;
using talvane::chip_size_name;
using talvane::chip_socket;
using talvane::ImageFigures;
using talvane::rom_device_of_size;
using talvane::rom_size_name;
using talvane::RomChecksums;
using talvane::RomDevice;

namespace mavo_winp {

namespace {

// The widest label used, チェックサム, takes 12 columns, so every label is followed by at least two
// spaces.
constexpr int kLabelColumns = 14;

// Columns a text takes in a monospaced Japanese face: ASCII one, everything else two.
int columns(const QString& text) {
    int n = 0;
    // Counts UTF-16 units, so a character outside the Basic Multilingual Plane, stored as two
    // units, counts as four.
    for (const QChar c : text) n += c.unicode() < 0x80 ? 1 : 2;
    return n;
}

QString hex(std::uint32_t value, int digits) {
    // The field width is a minimum, padded with zeros and never cut: hex(0x1F, 6) gives "00001F".
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QString address_range(const AddressRange& r) {
    return hex(r.first, 6) + u'-' + hex(r.last, 6);
}

// A range as the report's 範囲 lines give it.
QString range_text(const AddressRange& r) {
    // The address pair, two spaces, then r.bytes() and バイト.
    return QStringLiteral("%1  %2 バイト").arg(address_range(r)).arg(r.bytes());
}

QString sum_and_low16(std::uint32_t sum) {
    // For example, 0x0012ABCD gives "0x0012ABCD (16ビット 0xABCD)".
    return QStringLiteral("0x%1 (16ビット 0x%2)").arg(hex(sum, 8), hex(sum & 0xFFFFu, 4));
}

QString part(const RomDevice* d) {
    // The name is read with its explicit length, so it needs no terminating null; d must not be
    // null, and every caller checks it first.
    return QString::fromLatin1(d->name.data(), static_cast<int>(d->name.size()));
}

// What the ROM size line says after the size: the part named, or the smallest that holds the
// file.
QString rom_device_text(const ImageFigures& f) {
    // A named device comes first. Otherwise a pair names its chip size from half the ROM size.
    // Otherwise the smallest devices are offered only when smallest_rom is set, and nothing is
    // added when it is not.
    if (f.device != nullptr)
        return QStringLiteral("、") + part(f.device) +
               (f.pair ? QStringLiteral(" ×2 (ペア)") : QString());
    if (f.pair)
        return QStringLiteral("、%1 ×2 (ペア)")
            .arg(QString::fromStdString(chip_size_name(f.rom_size / 2)));
    if (!f.smallest_rom) return {};
    QString text = QStringLiteral("、ファイルが収まる最小");
    const RomDevice* one = rom_device_of_size(f.rom_size);
    const RomDevice* half = rom_device_of_size(f.rom_size / 2);
    // Either lookup may find no device; each one found adds its own clause, so with neither found
    // the text ends at 最小.
    if (one != nullptr) text += QStringLiteral("：%1 ×1").arg(part(one));
    if (half != nullptr) text += QStringLiteral("、または %1 ×2 (ペア)").arg(part(half));
    return text;
}

class Lines {
  public:
    // A line under a label; an empty label continues the one above.
    void add(const QString& label, const QString& text) {
        // An empty label becomes 14 spaces, so a continuation line's text lines up under the text
        // above it.
        text_ += label + QString(kLabelColumns - columns(label), u' ') + text + u'\n';
    }
    QString text() const { return text_; }

  private:
    QString text_;
};

}  // namespace

QString japanese_image_report(const ImageFigures& f) {
    Lines out;
    // With no ranges, this single なし line stands in and the loop below adds nothing.
    if (f.ranges.empty()) out.add(QStringLiteral("範囲"), QStringLiteral("なし"));
    QString label = QStringLiteral("範囲");
    for (const AddressRange& r : f.ranges) {
        out.add(label, range_text(r));
        // Only the first range carries 範囲; the following ranges become continuation lines.
        label.clear();
    }
    out.add(QStringLiteral("使用"),
            QStringLiteral("%1 バイト、%2 範囲").arg(f.filled).arg(f.ranges.size()));
    out.add(QStringLiteral("ROMサイズ"),
            QStringLiteral("%1 (0x%2 バイト)")
                    .arg(QString::fromStdString(rom_size_name(f.rom_size)), hex(f.rom_size, 6)) +
                rom_device_text(f));
    // Appears only when some data lies above the ROM: the range above it and how many of its bytes
    // were filled.
    if (f.above) {
        out.add(QStringLiteral("エラー"), QStringLiteral("%1 が ROM の外にあります (%2 バイト使用)")
                                              .arg(address_range(*f.above))
                                              .arg(f.above_filled));
    }
    out.add(QStringLiteral("チェックサム"),
            sum_and_low16(f.sums.whole.sum) + QStringLiteral("、空きバイト FF"));
    out.add(QStringLiteral("CRC-32"), QStringLiteral("0x") + hex(f.sums.whole.crc32, 8));
    // Each chip's socket and size, its sums, and the file it was written to.
    const auto pair_line = [&](const QString& which, bool odd) {
        const RomChecksums& c = odd ? f.sums.odd : f.sums.even;
        const std::string& file = odd ? f.odd_file : f.even_file;
        // The chip size is half the ROM size, with " bytes" in its name turned into バイト; the
        // socket comes from chip_socket for this half and the swapped mode.
        QString text = QStringLiteral("%1 チップ %2：チェックサム %3、CRC-32 0x%4")
                           .arg(QString::fromStdString(std::string(chip_socket(odd, f.swapped))),
                                QString::fromStdString(chip_size_name(f.rom_size / 2))
                                    .replace(QStringLiteral(" bytes"), QStringLiteral(" バイト")),
                                sum_and_low16(c.sum), hex(c.crc32, 8));
        // A file is named only when one was recorded for this chip.
        if (!file.empty()) text += QStringLiteral("、書き出し先 ") + QString::fromStdString(file);
        out.add(which, text);
    };
    pair_line(QStringLiteral("偶数番地"), false);
    pair_line(QStringLiteral("奇数番地"), true);
    // Each warning is a line of its own, and both may appear together.
    if (f.overlaps > 0) {
        out.add(QStringLiteral("警告"),
                QStringLiteral("%1 バイトが二度以上書き込まれています").arg(f.overlaps));
    }
    if (!f.end_record) {
        out.add(QStringLiteral("警告"),
                QStringLiteral("終了レコード (S8/S9) なし：ソースが途中で切れている可能性"));
    }
    return out.text();
}

QString japanese_ranges(const std::vector<AddressRange>& ranges, std::uint32_t rom_size) {
    QStringList parts;
    for (const AddressRange& r : ranges) parts << range_text(r);
    // Ranges are joined with 、 on one line, for example two ranges as "…、…"; with none the line
    // says なし.
    return QStringLiteral("ROMサイズ %1、範囲 %2")
        .arg(QString::fromStdString(rom_size_name(rom_size)),
             parts.isEmpty() ? QStringLiteral("なし") : parts.join(QStringLiteral("、")));
}

QFont report_font() {
    // The system's fixed face is the starting point, and its family is also the last fallback in
    // the list below.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QStringList families{QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                               QStringLiteral("IPAGothic"), font.family()};
    font.setFamilies(families);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(9);
    return font;
}

}  // namespace mavo_winp
