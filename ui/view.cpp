#include "ui/view.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QToolBar>

namespace mavo_winp {

view::view(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("参　照"));
}

void view::Open_file() {}
void view::Print() {}
void view::menuItem2_Click() {
    Open_file();
}
void view::menuItem3_Click() {
    close();
}
void view::menuItem7_Click() {
    Print();
}
void view::toolBar1_ButtonClick(int index) {
    if (index == 0) Open_file();
    if (index == 1) Print();
}

}  // namespace mavo_winp
