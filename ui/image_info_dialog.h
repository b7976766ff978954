#pragma once
// "イメージ情報": what the last conversion put into the ROM, as text and as a picture, with
// the checksums for a device size the user picks. Its form is image_info_dialog.ui.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "talvane/image_report.h"

namespace mavo_winp {

namespace Ui {
class ImageInfoDialog;
}

// The run the image came from: its mode, its source (never written over) and the name the
// pair's files start with.
struct ImageRun {
    bool swapped = false;  // 16BIT
    std::string source;    // as the engine takes paths
    QString name = QStringLiteral("ROM");
};

class ImageInfoDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ImageInfoDialog(std::shared_ptr<const talvane::RomImage> image,
                             QWidget* parent = nullptr, ImageRun run = {});
    ~ImageInfoDialog() override;

    // The device the checksums cover; sizes smaller than the image cannot be chosen.
    std::uint32_t romSize() const;
    void setRomSize(std::uint32_t size, bool pair = false);
    // Whether the size chosen is a pair of chips of half of it.
    bool romPair() const;
    QString reportText() const;
    // Where ROMペア書き出し put the pair, or why it did not.
    QString pairStatus() const;

  private slots:
    void copyReport();
    void showReport();
    // Asks for a folder and writes NAME_EVEN and NAME_ODD there, in the format chosen.
    void writePair();

  private:
    void InitializeComponent();

    std::shared_ptr<const talvane::RomImage> image;
    std::vector<talvane::AddressRange> ranges;
    ImageRun run;
    // The pair's files the report names, for the size they were written for.
    QString evenFile;
    QString oddFile;
    std::unique_ptr<Ui::ImageInfoDialog> ui;
};

}  // namespace mavo_winp
