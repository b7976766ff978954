#pragma once
// The window a print job shows while it runs: the page being drawn and a cancel button.

#include <QProgressDialog>

namespace mavo_winp {

class PrintProgress : public QProgressDialog {
    Q_OBJECT
  public:
    // A job of this many pages; the window stays hidden for jobs shorter than about
    // half a second.
    PrintProgress(QWidget* parent, int pages);

    // Names the page about to be drawn; lets the window paint and take a cancel.
    void show_page(int page);
};

}  // namespace mavo_winp
