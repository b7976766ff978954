#pragma once
// Text file viewer with numbered lines that prints the file it shows.

#include <QMainWindow>

class QLabel;
class QPainter;
class QPlainTextEdit;
class QToolBar;

namespace mavo_winp {

class view : public QMainWindow {
    Q_OBJECT
  public:
    explicit view(QWidget* parent = nullptr);

  public slots:
    void Open_file();
    void Print();
    void menuItem2_Click();
    void menuItem3_Click();
    void menuItem7_Click();
    void toolBar1_ButtonClick(int index);

  private:
    QLabel* l_file = nullptr;
    QPlainTextEdit* textBox1 = nullptr;
    QToolBar* toolBar1 = nullptr;
};

}  // namespace mavo_winp
