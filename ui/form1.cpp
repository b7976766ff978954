#include "ui/form1.h"

#include <QAction>
#include <QColor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <string>

#include "engine/job.h"
#include "engine/same_file.h"
#include "ui/classic_colors.h"
#include "ui/help_topics.h"
#include "ui/prompts.h"
#include "ui/ver.h"
#include "ui/view.h"

namespace mavo_winp {

namespace {

// Four ideographic spaces: the blank status.
const QString kBlankStatus = QStringLiteral("\u3000\u3000\u3000\u3000");
const QString kMissing = QStringLiteral(" 変換情報が不足しています。正しく指定してください。 ");

QFont ui_font() {
    QFont font(QStringLiteral("MS UI Gothic"));
    font.setPointSizeF(9.75);
    return font;
}

QLabel* make_label(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                   bool value) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setIndent(0);
    label->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    label->setGeometry(geometry);
    if (value) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, kInactiveCaptionText);
        label->setPalette(palette);
        label->setAutoFillBackground(true);
    }
    return label;
}

QGroupBox* make_frame(QWidget* parent, const char* name, const QRect& geometry) {
    auto* frame = new QGroupBox(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setGeometry(geometry);
    return frame;
}

QAction* make_item(QMenu* menu, const char* name, const QString& text) {
    QAction* item = menu->addAction(text);
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

// Puts a menu item's action on the toolbar as well. The icon goes on the button alone,
// so the menu keeps its text-only layout; the actions never change afterwards, so
// nothing copies the action back over the button.
void add_button(QToolBar* bar, QAction* command, const char* name, const char* icon,
                const QString& tip) {
    command->setToolTip(tip);
    bar->addAction(command);
    if (QWidget* widget = bar->widgetForAction(command)) {
        auto* button = qobject_cast<QToolButton*>(widget);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(QIcon(QString::fromLatin1(icon)));
        button->setFixedSize(40, 22);
    }
}

// The one local file (not a folder) a drag carries; empty otherwise.
QString dropped_file(const QMimeData* mime) {
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return QString();
    const QString path = urls.front().toLocalFile();
    return QFileInfo(path).isDir() ? QString() : path;
}

// Shows a new window of its own and hands it the keyboard: a window manager may leave
// a newly mapped window, a tool window above all, inactive.
void show_active(QWidget* window) {
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->show();
    window->raise();
    window->activateWindow();
}

// The path as the engine's file functions expect it: the platform's 8-bit encoding.
std::string engine_path(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace

Form1::Form1(QWidget* parent) : QMainWindow(parent) {
    InitializeComponent();
}

void Form1::InitializeComponent() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Talvane  ROM Tool Version"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.png")));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAcceptDrops(true);

    // Main menu.
    QMenuBar* bar = menuBar();
    menuItem1 = bar->addMenu(QStringLiteral("ファイル(&F)\u3000\u3000\u3000"));
    menuItem1->setObjectName(QStringLiteral("menuItem1"));
    menuItem3 = make_item(menuItem1, "menuItem3", QStringLiteral("変換元ソース(&S)"));
    menuItem4 = make_item(menuItem1, "menuItem4", QStringLiteral("変換先パス(&O)"));
    menuItem1->addSeparator();
    menuItem8 = make_item(menuItem1, "menuItem8", QStringLiteral("終了(&X)"));
    menuItem6 = bar->addMenu(QStringLiteral("変換(&T)\u3000\u3000\u3000\u3000"));
    menuItem6->setObjectName(QStringLiteral("menuItem6"));
    menuItem7 = make_item(menuItem6, "menuItem7", QStringLiteral("変換(&T)"));
    menuItem2 = bar->addMenu(QStringLiteral("参照(&V)\u3000\u3000\u3000\u3000"));
    menuItem2->setObjectName(QStringLiteral("menuItem2"));
    menuItem12 = make_item(menuItem2, "menuItem12", QStringLiteral("ファイル表示(&T)"));
    menuItem9 = bar->addMenu(QStringLiteral("ヘルプ(&H)\u3000\u3000\u3000"));
    menuItem9->setObjectName(QStringLiteral("menuItem9"));
    menuItem10 = make_item(menuItem9, "menuItem10", QStringLiteral("トピックの検索(&T)"));
    menuItem9->addSeparator();
    menuItem11 = make_item(menuItem9, "menuItem11", QStringLiteral("バージョン情報(&V)"));

    // Client area: every control at a fixed place; nothing follows a resize.
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFont(ui_font());
    client->resize(592, 294);
    setCentralWidget(client);

    toolBar1 = new QToolBar(client);
    toolBar1->setObjectName(QStringLiteral("toolBar1"));
    toolBar1->setGeometry(0, 0, 592, 27);
    toolBar1->setMovable(false);
    toolBar1->setFloatable(false);
    toolBar1->setIconSize(QSize(16, 16));
    toolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar1->setStyleSheet(
        QStringLiteral("#toolBar1 { border: 1px solid palette(dark); padding: 1px; spacing: 0; }"));
    add_button(toolBar1, menuItem3, "toolBarButton1", ":/icons/tb_source.png",
               QStringLiteral("変換元ソース（S)"));
    add_button(toolBar1, menuItem4, "toolBarButton2", ":/icons/tb_folder.png",
               QStringLiteral("変換先パス（O)"));
    toolBar1->addSeparator();
    add_button(toolBar1, menuItem7, "toolBarButton3", ":/icons/tb_convert.png",
               QStringLiteral("変換開始（T)"));
    toolBar1->addSeparator();
    add_button(toolBar1, menuItem12, "toolBarButton4", ":/icons/tb_view.png",
               QStringLiteral("参照"));
    toolBar1->addSeparator();
    toolBar1->addSeparator();
    add_button(toolBar1, menuItem11, "toolBarButton5", ":/icons/tb_help.png",
               QStringLiteral("ヘルプ（H)"));
    toolBar1->addSeparator();

    groupBox1 = make_frame(client, "groupBox1", QRect(40, 96, 512, 88));
    label4 = make_label(client, "label4", QStringLiteral("変換元ソース名"), QRect(56, 112, 88, 16),
                        false);
    l_srcfile = make_label(client, "l_srcfile", QString(), QRect(160, 112, 376, 16), true);
    label5 =
        make_label(client, "label5", QStringLiteral("変換先パス"), QRect(56, 136, 88, 16), false);
    l_disfile = make_label(client, "l_disfile", QString(), QRect(160, 136, 376, 16), true);
    label6 =
        make_label(client, "label6", QStringLiteral("変換ソース名"), QRect(56, 152, 88, 16), false);
    t_fnm = new QLineEdit(client);
    t_fnm->setObjectName(QStringLiteral("t_fnm"));
    t_fnm->setGeometry(160, 152, 160, 20);
    t_fnm->setAcceptDrops(false);
    QPalette field_palette = t_fnm->palette();
    field_palette.setColor(QPalette::Base, kInactiveCaptionText);
    t_fnm->setPalette(field_palette);

    groupBox2 = make_frame(client, "groupBox2", QRect(40, 192, 72, 88));
    radioButton1 = new QRadioButton(QStringLiteral("8BIT"), groupBox2);
    radioButton1->setObjectName(QStringLiteral("radioButton1"));
    radioButton1->setGeometry(8, 16, 56, 16);
    radioButton1->setChecked(true);
    radioButton2 = new QRadioButton(QStringLiteral("16BIT"), groupBox2);
    radioButton2->setObjectName(QStringLiteral("radioButton2"));
    radioButton2->setGeometry(8, 40, 56, 16);

    groupBox3 = make_frame(client, "groupBox3", QRect(112, 192, 440, 68));
    ltitle = make_label(client, "ltitle", QStringLiteral("変換タイトル："), QRect(128, 208, 96, 16),
                        false);
    l_title = make_label(client, "l_title", QString(), QRect(240, 208, 296, 16), true);
    label7 = make_label(client, "label7", QStringLiteral("変換状態\u3000："),
                        QRect(128, 232, 96, 16), false);
    l_sts = make_label(client, "l_sts", QString(), QRect(240, 232, 296, 16), true);

    resize(592, menuBar()->sizeHint().height() + 294);
    t_fnm->setFocus();

    // Each action, menu item and toolbar button alike, runs its command.
    connect(menuItem3, &QAction::triggered, this, &Form1::Open_src);
    connect(menuItem4, &QAction::triggered, this, &Form1::Open_dis);
    connect(menuItem7, &QAction::triggered, this, &Form1::Conv);
    connect(menuItem8, &QAction::triggered, this, &Form1::menuItem8_Click);
    connect(menuItem10, &QAction::triggered, this, &Form1::menuItem10_Click);
    connect(menuItem11, &QAction::triggered, this, &Form1::help);
    connect(menuItem12, &QAction::triggered, this, &Form1::menuItem12_Click);
    connect(radioButton1, &QRadioButton::toggled, this, &Form1::RadioBtnChange);
    connect(radioButton2, &QRadioButton::toggled, this, &Form1::RadioBtnChange);
    for (QLabel* caption : {label4, label5, ltitle}) caption->installEventFilter(this);
}

// The caption labels answer a click like a button.
bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* label = qobject_cast<QLabel*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (label && mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint())) {
            if (label == label4) Open_src();
            if (label == label5) Open_dis();
            if (label == ltitle) Conv();
            return label == label4 || label == label5 || label == ltitle;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::showEvent(QShowEvent* event) {
    if (!loaded) {
        loaded = true;
        Form1_Load();
    }
    QMainWindow::showEvent(event);
}

void Form1::Form1_Load() {
    transflag = Mode::Bit8;
    progsel();
}

void Form1::set_status(const QString& text) {
    l_sts->setText(text);
}

void Form1::progsel() {
    if (transflag == Mode::Bit8) {
        l_title->setText(QStringLiteral("MOT TO HEX Object Converter Address 8BIT"));
    } else if (transflag == Mode::Bit16) {
        l_title->setText(QStringLiteral("MOT TO HEX Object Converter Address 16BIT"));
    }
    groupBox2->setVisible(true);
    radioButton1->setVisible(true);
    radioButton2->setVisible(true);
}

void Form1::RadioBtnChange() {
    if (radioButton1->isChecked()) transflag = Mode::Bit8;
    if (radioButton2->isChecked()) transflag = Mode::Bit16;
    progsel();
}

void Form1::Open_src() {
    set_status(kBlankStatus);
    const QString path = prompts().openFile(this, QStringLiteral("変換元ソースファイル"));
    if (path.isEmpty()) return;
    Take_src(path);
}

void Form1::Take_chosen(const QString& path) {
    set_status(kBlankStatus);
    Take_src(path);
}

void Form1::Take_src(const QString& chosen) {
    const QString path = QDir::toNativeSeparators(chosen);
    l_srcfile->setText(path);
    const qsizetype cut = path.lastIndexOf(QDir::separator());
    if (cut < 0) {
        l_disfile->setText(QString());
        t_fnm->setText(path + QStringLiteral(".HEX"));
        return;
    }
    // A file at the root keeps the root itself as its folder.
    l_disfile->setText(cut == 0 ? QString(QDir::separator()) : path.left(cut));
    const QString name = path.mid(cut + 1);
    if (name.isEmpty()) return;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return;
    t_fnm->setText(name.left(dot) + QStringLiteral(".HEX"));
}

void Form1::Open_dis() {
    set_status(kBlankStatus);
    const QString folder = prompts().chooseFolder(this);
    if (!folder.isEmpty()) l_disfile->setText(QDir::toNativeSeparators(folder));
}

QString Form1::destination_path(const QString& folder, const QString& name) {
    if (folder.endsWith(QDir::separator())) return folder + name;
    return folder + QDir::separator() + name;
}

void Form1::Conv() {
    set_status(kBlankStatus);
    if (l_srcfile->text().isEmpty() || l_disfile->text().isEmpty() || t_fnm->text().isEmpty()) {
        prompts().message(this, kMissing);
        set_status(QStringLiteral("変換異常終了"));
        return;
    }
    sfilename = engine_path(l_srcfile->text());
    dfilename = engine_path(destination_path(l_disfile->text(), t_fnm->text()));
    if (same_file(sfilename, dfilename)) {
        prompts().message(this, QString::fromUtf8(kSameFileMessage));
        set_status(QStringLiteral("変換異常終了"));
        return;
    }
    set_status(QStringLiteral("変換開始"));
    if (transflag == Mode::Bit16) {
        mavo_mainromEX();
    } else {
        mavo_mainrom();
    }
    const QString count = QString::number(g_m_nLineCount);
    if (!cmesage.empty()) {
        prompts().message(this, QString::fromLocal8Bit(cmesage));
        set_status(count + QStringLiteral("行 変換異常終了"));
    } else {
        set_status(count + QStringLiteral("行 変換終了"));
    }
}

void Form1::help() {
    show_active(new Ver);
}

void Form1::menuItem3_Click() {
    Open_src();
}
void Form1::menuItem4_Click() {
    Open_dis();
}
void Form1::menuItem7_Click() {
    Conv();
}
void Form1::menuItem8_Click() {
    close();
}
void Form1::menuItem10_Click() {
    open_help_topics(this);
}
void Form1::menuItem11_Click() {
    help();
}

void Form1::menuItem12_Click() {
    show_active(new view);
}

void Form1::toolBar1_ButtonClick(QAction* button) {
    button->trigger();
}

void Form1::label4_Click() {
    Open_src();
}
void Form1::label5_Click() {
    Open_dis();
}
void Form1::ltitle_Click() {
    Conv();
}
void Form1::radioButton1_CheckedChanged() {
    RadioBtnChange();
}
void Form1::radioButton2_CheckedChanged() {
    RadioBtnChange();
}

// A single local file dropped on the window is taken as the source.
void Form1::dragEnterEvent(QDragEnterEvent* event) {
    if (!dropped_file(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
    const QString path = dropped_file(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    Take_chosen(path);
}

}  // namespace mavo_winp
