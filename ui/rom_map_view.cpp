/*
 * Draws the ROM as a 32 by 32 grid of blocks. setRanges splits the device size into blockCount()
 * equal blocks, counts each block's filled bytes into filled, and repaints. blockFill, blockRect
 * and blockAt map between block numbers, colours and widget pixels, and both paintEvent and the
 * tooltip code in event() rely on them. The accessible description repeats japanese_ranges, and a
 * factory installed once presents the widget as a graphic.
 */
#include "rom_map_view.h"

#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QToolTip>
#include <algorithm>

#include "image_report_ja.h"

using talvane::AddressRange;

namespace mavo_winp {

namespace {

QString six_digits(std::uint32_t address) {
    return QStringLiteral("%1").arg(address, 6, 16, QLatin1Char('0')).toUpper();
}

// A screen reader takes the map for a picture.
QAccessibleInterface* map_accessible(const QString& key, QObject* object) {
    // Qt asks the factory about every class; other classes get nullptr, so Qt looks for their
    // interface elsewhere.
    if (key != QLatin1String(RomMapView::staticMetaObject.className())) return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
}

}  // namespace

RomMapView::RomMapView(QWidget* parent) : QWidget(parent), filled(kColumns * kRows, 0) {
    // The comma expression installs the factory once per process, through a static's
    // initialization on the first construction.
    [[maybe_unused]] static const bool installed =
        (QAccessible::installFactory(map_accessible), true);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setMouseTracking(true);
}

void RomMapView::setRanges(std::vector<AddressRange> ranges, std::uint32_t rom_size) {
    // The block size is the ROM size divided by 1024, and at least 1: for 0x20000 bytes, each
    // block holds 128.
    block_bytes = std::max<std::uint32_t>(1, rom_size / static_cast<std::uint32_t>(blockCount()));
    // Counts restart at zero because each call replaces the previous ranges.
    std::fill(filled.begin(), filled.end(), 0);
    for (const AddressRange& r : ranges) {
        // Walks each range block by block and stops at the range's end or the device's end. Each
        // step ends at whichever comes first, the range's last byte plus one or the block's end.
        // With 128-byte blocks, 0x70-0x10F adds 16 to block 0, 128 to block 1 and 16 to block 2.
        for (std::uint32_t at = r.first; at <= r.last && at < rom_size;) {
            const std::uint32_t block = at / block_bytes;
            const std::uint32_t end = std::min(r.last + 1, (block + 1) * block_bytes);
            filled[block] += end - at;
            at = end;
        }
    }
    setAccessibleDescription(japanese_ranges(ranges, rom_size));
    update();
}

RomMapView::Fill RomMapView::blockFill(int block) const {
    const std::uint32_t n = filled[static_cast<std::size_t>(block)];
    if (n == 0) return Fill::Blank;
    // Overlapping ranges can push a count past the block size; such a block still counts as Full.
    return n >= block_bytes ? Fill::Full : Fill::Partial;
}

int RomMapView::gridLeft() const {
    // Room for six hex digits of the address marks, plus an 8-pixel gap.
    return fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 8;
}

QRect RomMapView::blockRect(int block) const {
    const int column = block % kColumns;
    const int row = block / kColumns;
    // Each cell is one pixel narrower and shorter than its pitch, so the grid colour shows between
    // cells; the grid starts 4 pixels down.
    return {gridLeft() + column * kCellWidth, 4 + row * kCellHeight, kCellWidth - 1,
            kCellHeight - 1};
}

int RomMapView::blockAt(QPoint point) const {
    const int x = point.x() - gridLeft();
    const int y = point.y() - 4;
    // Checked before dividing, since integer division truncates toward zero and would put points
    // just left of or above the grid into column or row 0.
    if (x < 0 || y < 0) return -1;
    const int column = x / kCellWidth;
    const int row = y / kCellHeight;
    if (column >= kColumns || row >= kRows) return -1;
    return row * kColumns + column;
}

QString RomMapView::blockToolTip(int block) const {
    // For block 3 with 128-byte blocks: 000180-0001FF.
    const std::uint32_t first = static_cast<std::uint32_t>(block) * block_bytes;
    return QStringLiteral("%1-%2  %3 / %4 バイト")
        .arg(six_digits(first), six_digits(first + block_bytes - 1))
        .arg(filled[static_cast<std::size_t>(block)])
        .arg(block_bytes);
}

QSize RomMapView::sizeHint() const {
    // The grid's 384 by 256 pixels, plus the address margin on the left and small margins on the
    // other sides.
    return {gridLeft() + kColumns * kCellWidth + 4, 8 + kRows * kCellHeight};
}

void RomMapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const QRect last = blockRect(blockCount() - 1);
    // Fills the whole grid, one pixel larger on every side, with the grid colour; the cells
    // painted over it leave one-pixel lines around and between them.
    painter.fillRect(
        QRect(blockRect(0).topLeft() - QPoint(1, 1), last.bottomRight() + QPoint(1, 1)),
        kGridColor);
    for (int block = 0; block < blockCount(); ++block) {
        const Fill fill = blockFill(block);
        painter.fillRect(blockRect(block), fill == Fill::Full      ? kFullColor
                                           : fill == Fill::Partial ? kPartialColor
                                                                   : kBlankColor);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    // Every fourth row gets its first address, right-aligned 6 pixels short of the grid and raised
    // 4 pixels to match the cell's top.
    for (int row = 0; row < kRows; row += kMarkEvery) {
        const QRect cell = blockRect(row * kColumns);
        const auto address = static_cast<std::uint32_t>(row * kColumns) * block_bytes;
        painter.drawText(QRect(0, cell.top() - 4, gridLeft() - 6, metrics.height()),
                         Qt::AlignRight | Qt::AlignTop, six_digits(address));
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

bool RomMapView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int block = blockAt(help->pos());
        if (block >= 0) {
            // With blockRect given, Qt hides the tooltip once the mouse leaves that block, so the
            // next block shows its own.
            QToolTip::showText(help->globalPos(), blockToolTip(block), this, blockRect(block));
        } else {
            QToolTip::hideText();
            // Outside the grid, any tooltip is hidden and the event is marked ignored.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

}  // namespace mavo_winp
