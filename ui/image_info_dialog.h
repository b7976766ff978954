#pragma once
// "イメージ情報": what the last conversion put into the ROM, as text and as a picture, with
// the checksums for a device size the user picks. Its form is image_info_dialog.ui.

#include <QDialog>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/image/image_report.h"

namespace mavo_winp {

namespace Ui {
class ImageInfoDialog;
}

class ImageInfoDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ImageInfoDialog(std::shared_ptr<const talvane::RomImage> image,
                             QWidget* parent = nullptr);
    ~ImageInfoDialog() override;

    // The device the checksums cover; sizes smaller than the image cannot be chosen.
    std::uint32_t romSize() const;
    void setRomSize(std::uint32_t size);
    QString reportText() const;

  private slots:
    void copyReport();
    void showReport();

  private:
    void InitializeComponent();

    std::shared_ptr<const talvane::RomImage> image;
    std::vector<talvane::AddressRange> ranges;
    std::unique_ptr<Ui::ImageInfoDialog> ui;
};

}  // namespace mavo_winp
