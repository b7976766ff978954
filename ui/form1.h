#pragma once
// The main window: gathers one conversion job (source, destination folder, output
// name, mode), checks it, runs the engine and shows the outcome.

#include <QMainWindow>
#include <QString>
#include <cstdint>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolBar;

namespace mavo_winp {

// The conversion mode, numbered as the mode buttons are.
enum class Mode : std::int32_t { Bit8 = 1, Bit16 = 2 };

class Form1 : public QMainWindow {
    Q_OBJECT
  public:
    explicit Form1(QWidget* parent = nullptr);

    // The mode chosen; 8BIT from the start.
    Mode transflag = Mode::Bit8;

    // Destination path: the folder and the name joined by one separator.
    static QString destination_path(const QString& folder, const QString& name);

  public slots:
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

    // Commands named after their menu item: close the window, open the help topics,
    // open a new viewer.
    void menuItem8_Click();
    void menuItem10_Click();
    void menuItem12_Click();
    // The design's names for the other controls' events. The controls run their
    // commands directly; these name the same commands.
    void menuItem3_Click();
    void menuItem4_Click();
    void menuItem7_Click();
    void menuItem11_Click();
    void toolBar1_ButtonClick(QAction* button);
    void label4_Click();
    void label5_Click();
    void ltitle_Click();
    void radioButton1_CheckedChanged();
    void radioButton2_CheckedChanged();
    void Form1_Load();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void InitializeComponent();
    void set_status(const QString& text);

    bool loaded = false;

    QWidget* client = nullptr;
    QToolBar* toolBar1 = nullptr;  // its buttons run the menu items' actions

    QMenu* menuItem1 = nullptr;
    QAction* menuItem3 = nullptr;
    QAction* menuItem4 = nullptr;
    QAction* menuItem8 = nullptr;
    QMenu* menuItem6 = nullptr;
    QAction* menuItem7 = nullptr;
    QMenu* menuItem2 = nullptr;
    QAction* menuItem12 = nullptr;
    QMenu* menuItem9 = nullptr;
    QAction* menuItem10 = nullptr;
    QAction* menuItem11 = nullptr;

    QGroupBox* groupBox1 = nullptr;
    QLabel* label4 = nullptr;
    QLabel* l_srcfile = nullptr;
    QLabel* label5 = nullptr;
    QLabel* l_disfile = nullptr;
    QLabel* label6 = nullptr;
    QLineEdit* t_fnm = nullptr;

    QGroupBox* groupBox2 = nullptr;
    QRadioButton* radioButton1 = nullptr;
    QRadioButton* radioButton2 = nullptr;

    QGroupBox* groupBox3 = nullptr;
    QLabel* ltitle = nullptr;
    QLabel* l_title = nullptr;
    QLabel* label7 = nullptr;
    QLabel* l_sts = nullptr;
};

}  // namespace mavo_winp
