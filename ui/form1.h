#pragma once
// The main window: gathers one conversion job (source, destination folder, output
// name, mode), checks it, runs the engine and shows the outcome. Its form is form1.ui.

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

class QAction;

namespace mavo_winp {

namespace Ui {
class Form1;
}
struct view_shared;

// The conversion mode, numbered as the mode buttons are.
enum class Mode : std::int32_t { Bit8 = 1, Bit16 = 2 };

class Form1 : public QMainWindow {
    Q_OBJECT
  public:
    // `viewers`: what the viewers this window opens share; a new set when none is given.
    explicit Form1(std::shared_ptr<view_shared> viewers = nullptr, QWidget* parent = nullptr);
    ~Form1() override;

    // The mode chosen; 8BIT from the start.
    Mode transflag = Mode::Bit8;

    // Destination path: the folder and the name joined by one separator.
    static QString destination_path(const QString& folder, const QString& name);

    // The commands the controls reach.
    void Open_src();
    void Open_dis();
    void Conv();
    void progsel();
    void RadioBtnChange();
    void help();
    // Takes a file as the source: path, folder and output name, as the open dialog does.
    void Take_src(const QString& path);
    // A source chosen other than with the open dialog (dropped, or named when the program
    // starts): taken as if the dialog had answered with it.
    void Take_chosen(const QString& path);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private slots:
    // What the controls reach, named after the control and its event; each forwards to
    // its command. Menu items:
    void menuItem3_Click();
    void menuItem4_Click();
    void menuItem7_Click();
    void menuItem8_Click();   // closes the window
    void menuItem10_Click();  // help topics
    void menuItem11_Click();
    void menuItem12_Click();         // a new viewer
    void menuItemImageInfo_Click();  // the image report of the last conversion
    // Any toolbar button, told apart by its action.
    void toolBar1_ButtonClick(QAction* button);
    // Caption clicks, the mode buttons, and the window's first showing.
    void label4_Click();
    void label5_Click();
    void ltitle_Click();
    void radioButton1_CheckedChanged();
    void radioButton2_CheckedChanged();
    void Form1_Load();

  private:
    void InitializeComponent();
    void set_status(const QString& text);

    bool loaded = false;
    // The last successful run's mode, source and file name, for its image's report.
    bool imageSwapped = false;
    std::string imageSource;
    QString imageName;
    std::shared_ptr<view_shared> viewers;
    std::unique_ptr<Ui::Form1> ui;
};

}  // namespace mavo_winp
