#include "ver.h"

#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionButton>

#include "ui_ver.h"

namespace mavo_winp {

namespace {

// A flat button draws no panel, and with it goes the style's sign of the keyboard focus:
// while it has the focus, the button is drawn as every other default button is.
class FlatFocusStyle : public QProxyStyle {
  public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element == CE_PushButtonBevel && button && button->state.testFlag(State_HasFocus) &&
            button->features.testFlag(QStyleOptionButton::Flat)) {
            QStyleOptionButton raised = *button;
            raised.features &= ~QStyleOptionButton::Flat;
            QProxyStyle::drawControl(element, &raised, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

Ver::Ver(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::Ver>()) {
    InitializeComponent();
}

Ver::~Ver() = default;

void Ver::InitializeComponent() {
    ui->setupUi(this);
    // uic writes whole point sizes only; the form's two fractional sizes are set here.
    QFont formFont = font();
    formFont.setPointSizeF(8.25);
    setFont(formFont);
    QFont title = ui->label3->font();
    title.setPointSizeF(11.25);
    ui->label3->setFont(title);

    auto* focusStyle = new FlatFocusStyle;
    focusStyle->setParent(ui->btn_OK);
    ui->btn_OK->setStyle(focusStyle);
    // Enter presses OK (the form makes it the default button); Escape closes the box.
    connect(ui->btn_OK, &QPushButton::clicked, this, &Ver::btn_OK_Click);
}

void Ver::btn_OK_Click() {
    close();
}

}  // namespace mavo_winp
