#include "ui/ver.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace mavo_winp {

namespace {

QLabel* make_label(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    return label;
}

QFont ui_gothic(qreal point_size) {
    QFont font(QStringLiteral("MS UI Gothic"));
    font.setPointSizeF(point_size);
    return font;
}

}  // namespace

Ver::Ver(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    InitializeComponent();
}

void Ver::InitializeComponent() {
    setObjectName(QStringLiteral("Ver"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setModal(false);
    setFixedSize(292, 266);
    // The labels without a font of their own use the usual form font.
    QFont formFont(QStringLiteral("Microsoft Sans Serif"));
    formFont.setPointSizeF(8.25);
    setFont(formFont);

    label1 =
        make_label(this, "label1", QStringLiteral("*  ZaduzorADI : Ver1.0.0  R01A MULTI PROCESS"),
                   QRect(8, 8, 264, 16));
    label2 = make_label(this, "label2", QStringLiteral("*  MavoEngine   : Ver1.0.0  R01A"),
                        QRect(8, 32, 264, 16));
    label3 = make_label(this, "label3", QStringLiteral("Talvane ROM Tool Version"),
                        QRect(16, 80, 264, 24));
    label3->setFont(ui_gothic(11.25));
    label4 = make_label(this, "label4", QStringLiteral("MOT TO HEX OBJECT CONVERTER Ver0.90"),
                        QRect(14, 112, 264, 24));
    label4->setFont(ui_gothic(9));

    line1 = new QFrame(this);
    line1->setObjectName(QStringLiteral("line1"));
    line1->setFrameShape(QFrame::HLine);
    line1->setFrameShadow(QFrame::Sunken);
    line1->setGeometry(0, 176, 296, 8);

    label5 =
        make_label(this, "label5", QStringLiteral("Special Thanks for"), QRect(8, 192, 192, 16));
    label6 =
        make_label(this, "label6", QStringLiteral("All  Talvane Users"), QRect(8, 216, 192, 16));

    btn_OK = new QPushButton(QStringLiteral("OK"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setFlat(true);
    btn_OK->setGeometry(224, 216, 56, 24);
    // Enter presses OK; Escape closes the box as a dialog does.
    btn_OK->setDefault(true);
    connect(btn_OK, &QPushButton::clicked, this, &Ver::btn_OK_Click);
}

void Ver::btn_OK_Click() {
    close();
}

}  // namespace mavo_winp
