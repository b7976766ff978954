#include "ui/image_info_dialog.h"

#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "ui/rom_map_view.h"

namespace mavo_winp {

namespace {

QString size_label(std::uint32_t size) {
    return size >= 0x100000 ? QStringLiteral("%1 MiB").arg(size >> 20)
                            : QStringLiteral("%1 KiB").arg(size >> 10);
}

}  // namespace

ImageInfoDialog::ImageInfoDialog(std::shared_ptr<const RomImage> image_, QWidget* parent)
    : QDialog(parent), image(std::move(image_)), ranges(filled_ranges(*image)) {
    setObjectName(QStringLiteral("ImageInfoDialog"));
    setWindowTitle(QStringLiteral("イメージ情報"));

    report = new QPlainTextEdit(this);
    report->setObjectName(QStringLiteral("report"));
    report->setReadOnly(true);
    report->setFocusPolicy(Qt::ClickFocus);
    report->setLineWrapMode(QPlainTextEdit::NoWrap);
    report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QFontMetrics metrics(report->font());
    report->setMinimumWidth(metrics.horizontalAdvance(QString(56, QLatin1Char('0'))));
    report->setMinimumHeight(metrics.lineSpacing() * 10);

    map = new RomMapView(this);
    map->setObjectName(QStringLiteral("romMap"));

    auto* sizeLabel = new QLabel(QStringLiteral("ROMサイズ(&S)"), this);
    romSizes = new QComboBox(this);
    romSizes->setObjectName(QStringLiteral("romSize"));
    sizeLabel->setBuddy(romSizes);
    const std::uint32_t needed = default_rom_size(ranges);
    for (std::uint32_t size = kMinRomSize; size <= kMaxRomSize; size *= 2) {
        romSizes->addItem(size_label(size), size);
        if (size < needed) {
            auto* model = static_cast<QStandardItemModel*>(romSizes->model());
            model->item(romSizes->count() - 1)->setEnabled(false);
        }
    }

    copyButton = new QPushButton(QStringLiteral("コピー"), this);
    copyButton->setObjectName(QStringLiteral("copyButton"));
    copyButton->setAutoDefault(false);
    closeButton = new QPushButton(QStringLiteral("閉じる"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setDefault(true);

    auto* controls = new QHBoxLayout;
    controls->addWidget(sizeLabel);
    controls->addWidget(romSizes);
    controls->addStretch(1);
    controls->addWidget(copyButton);
    controls->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(report);
    layout->addWidget(map, 0, Qt::AlignHCenter);
    layout->addLayout(controls);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(copyButton, &QPushButton::clicked, this, &ImageInfoDialog::copyReport);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(romSizes, &QComboBox::currentIndexChanged, this, &ImageInfoDialog::showReport);

    setRomSize(needed);
    showReport();
    closeButton->setFocus();
}

std::uint32_t ImageInfoDialog::romSize() const {
    return romSizes->currentData().toUInt();
}

void ImageInfoDialog::setRomSize(std::uint32_t size) {
    const int index = romSizes->findData(size);
    if (index >= 0) romSizes->setCurrentIndex(index);
}

QString ImageInfoDialog::reportText() const {
    return report->toPlainText();
}

void ImageInfoDialog::copyReport() {
    QGuiApplication::clipboard()->setText(reportText());
}

void ImageInfoDialog::showReport() {
    const std::uint32_t size = romSize();
    report->setPlainText(QString::fromStdString(image_report(*image, ranges, size)));
    map->setRanges(ranges, size);
}

}  // namespace mavo_winp
