#include "view.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTextOption>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <utility>

#include "accessible_names.h"
#include "print_progress.h"
#include "prompts.h"
#include "text_file.h"
#include "ui_view.h"

namespace mavo_winp {

namespace {

constexpr int kLinesPerPage = 50;

// Tab stops every eight digits, so the six-column line number always ends
// before the first stop.
qreal tab_distance(const QFontMetricsF& metrics) {
    return 8 * metrics.horizontalAdvance(u'0');
}

// Draws a line with its top-left corner at a position in hundredths of an inch; a tab
// moves on to the next tab stop.
void draw_at(QPainter& painter, float x, float y, const QString& text) {
    const QPaintDevice* device = painter.device();
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // The layout takes tab stops at the default resolution and scales them to the device.
    option.setTabStopDistance(tab_distance(QFontMetricsF(painter.font(), nullptr)));
    const QPointF corner(qreal(x) * device->logicalDpiX() / 100.0,
                         qreal(y) * device->logicalDpiY() / 100.0);
    painter.drawText(QRectF(corner, QSizeF(device->width(), device->height())), text, option);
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

view::view(std::shared_ptr<view_shared> shared_, QWidget* parent)
    : QMainWindow(parent), shared(std::move(shared_)), ui(std::make_unique<Ui::view>()) {
    InitializeComponent();
}

view::~view() = default;

void view::InitializeComponent() {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    // The toolbar's two buttons in the standard raised style, without tooltips.
    for (QAction* button : ui->toolBar1->actions()) {
        if (auto* widget = qobject_cast<QToolButton*>(ui->toolBar1->widgetForAction(button))) {
            widget->setObjectName(button->objectName());
            widget->setAutoRaise(false);
            widget->setFixedSize(30, 22);
            widget->setToolTip(QString());
        }
    }
    // A screen reader names each button after the menu item that does the same.
    const std::pair<QAction*, QAction*> same_as[] = {{ui->toolBarButton1, ui->menuItem2},
                                                     {ui->toolBarButton2, ui->menuItem7}};
    for (const auto& [button, item] : same_as)
        ui->toolBar1->widgetForAction(button)->setAccessibleName(accessible_text(item->text()));
    name_scroll_bars(ui->textBox1);

    QFont text_font = ui->textBox1->font();
    text_font.setStyleHint(QFont::TypeWriter);
    ui->textBox1->setFont(text_font);
    ui->textBox1->setTabStopDistance(tab_distance(QFontMetricsF(text_font, ui->textBox1)));
    // The text area's background: the window's colour, as the inactive border shows.
    QPalette text_colours = ui->textBox1->palette();
    text_colours.setColor(QPalette::Base, text_colours.color(QPalette::Window));
    ui->textBox1->setPalette(text_colours);

    // The client area is 576 x 425 below the menu; the frame stays resizable and
    // the controls keep their places.
    resize(576, 425 + menuBar()->sizeHint().height());

    // Every control reaches its handler, which forwards to the command.
    connect(ui->menuItem2, &QAction::triggered, this, &view::menuItem2_Click);
    connect(ui->menuItem3, &QAction::triggered, this, &view::menuItem3_Click);
    connect(ui->menuItem7, &QAction::triggered, this, &view::menuItem7_Click);
    connect(ui->toolBar1, &QToolBar::actionTriggered, this, [this](QAction* button) {
        toolBar1_ButtonClick(static_cast<int>(ui->toolBar1->actions().indexOf(button)));
    });
}

void view::Open_file() {
    const QString chosen =
        prompts().openFile(this, QStringLiteral("参照ファイル"), shared->start_folder);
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
    ui->l_file->setText(QDir::toNativeSeparators(path));
    shared->start_folder = QFileInfo(path).absolutePath();
    ui->textBox1->setPlainText(lines_.join(u'\n'));
    return true;
}

void view::Print() {
    if (ui->l_file->text().isEmpty()) {
        prompts().message(
            this, QStringLiteral(" ファイル指定がされていません。正しく指定してください。 "));
        return;
    }
    // With nowhere to print (Windows with no printer) the print dialog would have nothing to
    // offer, and does not even show.
    if (!prompts().printingPossible()) {
        prompts().message(
            this,
            QStringLiteral(" プリンタがありません。プリンタを設定してから印刷してください。 "));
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
    draw_at(graphics, 8, 32, ui->l_file->text());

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
    if (index == 0) Open_file();
    if (index == 1) Print();
}

}  // namespace mavo_winp
