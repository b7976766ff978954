#pragma once
// The About box: names the tool and the versions of its two halves. Its form is ver.ui.

#include <QDialog>
#include <memory>

namespace mavo_winp {

namespace Ui {
class Ver;
}

class Ver : public QDialog {
    Q_OBJECT
  public:
    explicit Ver(QWidget* parent = nullptr);
    ~Ver() override;

  private slots:
    void btn_OK_Click();

  private:
    void InitializeComponent();

    std::unique_ptr<Ui::Ver> ui;
};

}  // namespace mavo_winp
