#include "ui/image_info_dialog.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTextDocument>
#include <algorithm>

#include "ui/accessible_names.h"
#include "ui/image_report_ja.h"
#include "ui/rom_map_view.h"
#include "ui_image_info_dialog.h"

using talvane::default_rom_size;
using talvane::filled_ranges;
using talvane::image_figures;
using talvane::kMaxRomSize;
using talvane::kMinRomSize;
using talvane::RomImage;

namespace mavo_winp {

namespace {

QString size_label(std::uint32_t size) {
    return size >= 0x100000 ? QStringLiteral("%1 MiB").arg(size >> 20)
                            : QStringLiteral("%1 KiB").arg(size >> 10);
}

// A block of the map's colour, as the legend shows it.
QPixmap swatch(const QColor& colour) {
    QPixmap block(RomMapView::kCellWidth + 1, RomMapView::kCellHeight + 1);
    block.fill(RomMapView::kGridColor);
    QPainter painter(&block);
    painter.fillRect(1, 1, RomMapView::kCellWidth - 1, RomMapView::kCellHeight - 1, colour);
    return block;
}

}  // namespace

ImageInfoDialog::ImageInfoDialog(std::shared_ptr<const RomImage> image_, QWidget* parent)
    : QDialog(parent),
      image(std::move(image_)),
      ranges(filled_ranges(*image)),
      ui(std::make_unique<Ui::ImageInfoDialog>()) {
    InitializeComponent();
}

ImageInfoDialog::~ImageInfoDialog() = default;

void ImageInfoDialog::InitializeComponent() {
    ui->setupUi(this);
    ui->report->setFont(report_font());
    ui->report->setMinimumHeight(QFontMetrics(ui->report->font()).lineSpacing() * 12);
    name_scroll_bars(ui->report);
    ui->legendFull->setPixmap(swatch(RomMapView::kFullColor));
    ui->legendPartial->setPixmap(swatch(RomMapView::kPartialColor));
    ui->legendBlank->setPixmap(swatch(RomMapView::kBlankColor));

    const std::uint32_t needed = default_rom_size(ranges);
    for (std::uint32_t size = kMinRomSize; size <= kMaxRomSize; size *= 2) {
        ui->romSize->addItem(size_label(size), size);
        if (size < needed) {
            auto* model = static_cast<QStandardItemModel*>(ui->romSize->model());
            model->item(ui->romSize->count() - 1)->setEnabled(false);
        }
    }
    // The list that drops down answers to the label's name too.
    ui->romSize->view()->setAccessibleName(accessible_text(ui->romSizeLabel->text()));

    connect(ui->copyButton, &QPushButton::clicked, this, &ImageInfoDialog::copyReport);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->romSize, &QComboBox::currentIndexChanged, this, &ImageInfoDialog::showReport);

    setRomSize(needed);
    showReport();
    ui->closeButton->setFocus();
}

std::uint32_t ImageInfoDialog::romSize() const {
    return ui->romSize->currentData().toUInt();
}

void ImageInfoDialog::setRomSize(std::uint32_t size) {
    const int index = ui->romSize->findData(size);
    if (index >= 0) ui->romSize->setCurrentIndex(index);
}

QString ImageInfoDialog::reportText() const {
    return ui->report->toPlainText();
}

void ImageInfoDialog::copyReport() {
    QGuiApplication::clipboard()->setText(reportText());
}

void ImageInfoDialog::showReport() {
    const std::uint32_t size = romSize();
    const QString text = japanese_image_report(image_figures(*image, ranges, size));
    QPlainTextEdit* report = ui->report;
    report->setPlainText(text);
    // Wide enough for the longest line, whatever the device.
    const QFontMetrics metrics(report->font());
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int margins = 2 * (report->frameWidth() + int(report->document()->documentMargin())) +
                        metrics.averageCharWidth() * 2;
    report->setMinimumWidth(std::max(report->minimumWidth(), widest + margins));
    ui->romMap->setRanges(ranges, size);
}

}  // namespace mavo_winp
