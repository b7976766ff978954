#pragma once
// The About box: names the tool and the versions of its two halves.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace mavo_winp {

class Ver : public QDialog {
    Q_OBJECT
  public:
    explicit Ver(QWidget* parent = nullptr);

  private slots:
    void btn_OK_Click();

  private:
    void InitializeComponent();

    QLabel* label1 = nullptr;
    QLabel* label2 = nullptr;
    QLabel* label3 = nullptr;
    QLabel* label4 = nullptr;
    QFrame* line1 = nullptr;
    QLabel* label5 = nullptr;
    QLabel* label6 = nullptr;
    QPushButton* btn_OK = nullptr;
};

}  // namespace mavo_winp
