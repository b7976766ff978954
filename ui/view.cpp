#include "ui/view.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "ui/classic_colors.h"
#include "ui/print_progress.h"
#include "ui/prompts.h"
#include "ui/text_file.h"

namespace mavo_winp {

namespace {

constexpr int kLinesPerPage = 50;

// Tab stops every eight digits, so the six-column line number always ends
// before the first stop.
qreal tab_distance(const QFontMetricsF& metrics) {
    return 8 * metrics.horizontalAdvance(u'0');
}

// Draws text with its top-left corner at a position in hundredths of an inch,
// each tab moving on to the next tab stop.
void draw_at(QPainter& painter, float x, float y, const QString& text) {
    const QPaintDevice* device = painter.device();
    const QFontMetricsF metrics(painter.font(), device);
    const qreal left = qreal(x) * device->logicalDpiX() / 100.0;
    const qreal baseline = qreal(y) * device->logicalDpiY() / 100.0 + metrics.ascent();
    const qreal tab = tab_distance(metrics);
    qreal at = left;
    bool first = true;
    for (QStringView part : QStringView(text).split(u'\t')) {
        if (!first) at = left + (std::floor((at - left) / tab) + 1) * tab;
        first = false;
        if (part.isEmpty()) continue;
        const QString piece = part.toString();
        painter.drawText(QPointF(at, baseline), piece);
        at += metrics.horizontalAdvance(piece);
    }
}

// Pages the print routine makes of the lines: at least one, for the heading.
int page_count(qsizetype lines) {
    return static_cast<int>(std::max<qsizetype>(1, (lines + kLinesPerPage - 1) / kLinesPerPage));
}

// Ends a cancelled job. The printer drops it where its engine can (QPrinter::abort);
// otherwise the pages drawn so far are closed and, printed to a file, the file removed.
void drop_job(QPrinter& printer, QPainter& painter) {
    if (printer.abort()) return;
    painter.end();
    if (!printer.outputFileName().isEmpty()) QFile::remove(printer.outputFileName());
}

}  // namespace

view::view(QWidget* parent) : QMainWindow(parent) {
    InitializeComponent();
}

void view::InitializeComponent() {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("参　照"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.png")));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    menuItem1 = menuBar()->addMenu(QStringLiteral("ファイル(&F)　　"));
    menuItem1->setObjectName(QStringLiteral("menuItem1"));
    menuItem2 = menuItem1->addAction(QStringLiteral("開く(&O)"));
    menuItem2->setObjectName(QStringLiteral("menuItem2"));
    menuItem1->addSeparator()->setObjectName(QStringLiteral("menuItem4"));
    menuItem3 = menuItem1->addAction(QStringLiteral("終了(&X)"));
    menuItem3->setObjectName(QStringLiteral("menuItem3"));
    menuItem6 = menuBar()->addMenu(QStringLiteral("印刷(&P)"));
    menuItem6->setObjectName(QStringLiteral("menuItem6"));
    menuItem7 = menuItem6->addAction(QStringLiteral("印刷(&P)"));
    menuItem7->setObjectName(QStringLiteral("menuItem7"));
    connect(menuItem2, &QAction::triggered, this, &view::Open_file);
    connect(menuItem3, &QAction::triggered, this, &view::menuItem3_Click);
    connect(menuItem7, &QAction::triggered, this, &view::Print);

    // The toolbar's two buttons run the menu's open and print items: one action each.
    // Icon and (no) tooltip are the buttons' own, so the menu keeps its text-only layout;
    // the actions never change afterwards, so nothing copies them back over the buttons.
    toolBar1 = new QToolBar(client);
    toolBar1->setObjectName(QStringLiteral("toolBar1"));
    toolBar1->setGeometry(0, 0, 576, 29);
    toolBar1->setMovable(false);
    toolBar1->setFloatable(false);
    toolBar1->setIconSize(QSize(16, 16));
    const std::tuple<QAction*, const char*, const char*> buttons[] = {
        {menuItem2, "toolBarButton1", ":/icons/view_open.png"},
        {menuItem7, "toolBarButton2", ":/icons/view_print.png"}};
    for (const auto& [command, name, icon] : buttons) {
        toolBar1->addAction(command);
        if (auto* button = qobject_cast<QToolButton*>(toolBar1->widgetForAction(command))) {
            button->setObjectName(QString::fromLatin1(name));
            button->setIcon(QIcon(QString::fromLatin1(icon)));
            button->setAutoRaise(false);
            button->setFixedSize(30, 22);
            button->setToolTip(QString());
        }
    }

    l_file = new QLabel(client);
    l_file->setObjectName(QStringLiteral("l_file"));
    l_file->setGeometry(16, 48, 400, 16);
    l_file->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l_file->setFont(QFont(QStringLiteral("MS UI Gothic"), 9));
    l_file->setAutoFillBackground(true);
    QPalette label_colours = l_file->palette();
    label_colours.setColor(QPalette::Window, kInactiveCaptionText);
    l_file->setPalette(label_colours);

    textBox1 = new QPlainTextEdit(client);
    textBox1->setObjectName(QStringLiteral("textBox1"));
    textBox1->setGeometry(16, 80, 544, 328);
    textBox1->setReadOnly(true);
    textBox1->setUndoRedoEnabled(false);
    textBox1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont text_font(QStringLiteral("ＭＳ ゴシック"), 9);
    text_font.setStyleHint(QFont::TypeWriter);
    textBox1->setFont(text_font);
    textBox1->setTabStopDistance(tab_distance(QFontMetricsF(text_font, textBox1)));
    QPalette text_colours = textBox1->palette();
    text_colours.setColor(QPalette::Base, text_colours.color(QPalette::Window));
    textBox1->setPalette(text_colours);

    // The client area is 576 x 425 below the menu; the frame stays resizable and
    // the controls keep their places.
    resize(576, 425 + menuBar()->sizeHint().height());
}

view_print_state& view::print_state() {
    static view_print_state state;
    return state;
}

void view::Open_file() {
    const QString chosen = prompts().openFile(this, QStringLiteral("参照ファイル"));
    if (chosen.isEmpty()) return;
    load(chosen);
}

bool view::load(const QString& path) {
    QFile file(path);
    QByteArray bytes;
    // Only a regular file has an end to read up to: a device (/dev/zero), a FIFO or a
    // folder is not opened at all.
    bool read = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
    if (read) {
        bytes = file.readAll();
        read = file.error() == QFileDevice::NoError;
    }
    if (!read) {
        prompts().message(
            this,
            QStringLiteral(" ファイルを読み込めません：%1 ").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    lines_ = numbered_lines(decode_text(bytes));
    l_file->setText(QDir::toNativeSeparators(path));
    textBox1->setPlainText(lines_.join(u'\n'));
    return true;
}

void view::Print() {
    if (l_file->text().isEmpty()) {
        prompts().message(
            this, QStringLiteral(" ファイル指定がされてしません。正しく指定してください。 "));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    if (!prompts().printDialog(this, &printer)) return;

    QPainter painter;
    if (!painter.begin(&printer)) {
        prompts().message(this, QStringLiteral(" 印刷できませんでした。 "));
        return;
    }
    // Every page is announced in the progress window first; a cancel there ends the job
    // before the page is drawn.
    PrintProgress progress(this, page_count(lines_.size()));
    const auto page_wanted = [&](int page) {
        progress.show_page(page);
        emit printing_page(page);
        return !progress.wasCanceled();
    };
    const bool drawn = page_wanted(1) && print_pages(painter, [&] {
                           return page_wanted(print_state().page) && printer.newPage();
                       });
    if (progress.wasCanceled()) {
        drop_job(printer, painter);
    } else if (!drawn || !painter.end()) {
        prompts().message(this, QStringLiteral(" 印刷できませんでした。 "));
    }
}

bool view::print_pages(QPainter& graphics, const std::function<bool()>& new_page) {
    view_print_state& state = print_state();
    state = view_print_state{};
    state.ilmax = static_cast<std::int32_t>(lines_.size());
    bool more = true;
    while (more) {
        printDocument1_PrintPage(graphics, more);
        if (more && !new_page()) return false;
    }
    return true;
}

void view::printDocument1_PrintPage(QPainter& graphics, bool& hasMorePages) {
    view_print_state& state = print_state();
    graphics.setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 10));
    graphics.setPen(Qt::black);
    state.x = 40;
    state.y = 80;
    draw_at(graphics, 8, 32, l_file->text());

    // An empty file gives a page with the heading only.
    const std::int32_t last = std::min(state.ilmax, static_cast<std::int32_t>(lines_.size()));
    hasMorePages = false;
    if (state.srccount >= last) return;
    for (int i = 0; i < kLinesPerPage; ++i) {
        draw_at(graphics, state.x, state.y, lines_.at(state.srccount));
        state.y += 16;
        ++state.lincount;
        ++state.srccount;
        if (state.srccount >= last) return;
    }
    state.lincount = 0;
    ++state.page;
    hasMorePages = true;
}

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
    if (QAction* button = toolBar1->actions().value(index)) button->trigger();
}

}  // namespace mavo_winp
