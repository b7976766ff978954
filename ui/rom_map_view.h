#pragma once
// A picture of the ROM: a grid of blocks in address order, filled blocks coloured, partly
// filled ones lighter, each row's first address at its left, a block's range as its tooltip.

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "talvane/image_report.h"

namespace mavo_winp {

class RomMapView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kColumns = 32;
    static constexpr int kRows = 32;
    static constexpr int kCellWidth = 12;
    static constexpr int kCellHeight = 8;
    static constexpr int kMarkEvery = 4;  // rows between address marks

    enum class Fill { Blank, Partial, Full };
    static inline const QColor kFullColor{0x1F, 0x5F, 0xBF};
    static inline const QColor kPartialColor{0xA8, 0xC8, 0xF0};
    static inline const QColor kBlankColor{0xFF, 0xFF, 0xFF};
    static inline const QColor kGridColor{0xC0, 0xC0, 0xC0};  // between the blocks

    explicit RomMapView(QWidget* parent = nullptr);

    // The filled ranges and the device they are drawn on.
    void setRanges(std::vector<talvane::AddressRange> ranges, std::uint32_t rom_size);

    int blockCount() const { return kColumns * kRows; }
    std::uint32_t blockBytes() const { return block_bytes; }
    Fill blockFill(int block) const;
    QRect blockRect(int block) const;
    // The block under a point of the widget, or -1.
    int blockAt(QPoint point) const;
    QString blockToolTip(int block) const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    int gridLeft() const;

    std::uint32_t block_bytes = 1;
    std::vector<std::uint32_t> filled;  // filled bytes of each block
};

}  // namespace mavo_winp
