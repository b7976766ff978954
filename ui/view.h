#pragma once
// Text file viewer: shows any text file with a number in front of every line
// and prints it. Each viewer deletes itself when closed, so create it with new.
// Its form is view.ui.

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QPainter;

namespace mavo_winp {

namespace Ui {
class view;
}

// Where printing stands.
struct view_print_state {
    std::int32_t page = 1;
    float x = 40;
    float y = 80;
    std::int32_t lincount = 0;  // lines on the current page
    std::int32_t srccount = 0;  // index of the next line to print
    std::int32_t ilmax = 0;     // number of lines to print
};

// What every viewer of the program shares, handed to each by the window that makes it.
struct view_shared {
    view_print_state print;
    // Where the open dialog starts: the folder of the file converted or viewed last, in any
    // window of the program; empty at first (the working folder).
    QString start_folder;
};

class view : public QMainWindow {
    Q_OBJECT
  public:
    explicit view(std::shared_ptr<view_shared> shared, QWidget* parent = nullptr);
    ~view() override;

    view_print_state& print_state() { return shared->print; }

    // Draws the next page on the painter, positions in hundredths of an inch
    // from the top-left of the page; hasMorePages tells whether another follows.
    void printDocument1_PrintPage(QPainter& graphics, bool& hasMorePages);

    // Prints every page of the loaded file from a fresh print state; new_page
    // starts the next page and answers false when it cannot.
    bool print_pages(QPainter& graphics, const std::function<bool()>& new_page);

    // The commands the controls reach.
    void Open_file();
    void Print();

  signals:
    // A print job is about to draw this page (counted from 1).
    void printing_page(int page);

  private slots:
    // What the controls reach: the menu's open, close and print items, and the toolbar's
    // buttons by index (0 open, 1 print).
    void menuItem2_Click();
    void menuItem3_Click();
    void menuItem7_Click();
    void toolBar1_ButtonClick(int index);

  private:
    void InitializeComponent();
    bool load(const QString& path);

    std::shared_ptr<view_shared> shared;
    std::unique_ptr<Ui::view> ui;
    QStringList lines_;  // the numbered lines shown, kept for printing
};

}  // namespace mavo_winp
