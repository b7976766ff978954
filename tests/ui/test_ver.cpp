// The About box: its texts, layout and frame, and how OK closes it. Its keyboard path is
// in test_form1_help.cpp.

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "ui/ver.h"

using mavo_winp::Ver;

// Each slot builds its own Ver, so no slot depends on a box left over from another. Qt Test runs
// the slots in the order they are declared here.
class TestVer : public QObject {
    Q_OBJECT

  private slots:
    void frame();
    void labels_data();
    void labels();
    void rule();
    void okButton();
    void okShowsFocus();
    void okClosesOnlyThatBox();
};

// Checks the box's window settings before and after it is shown, so a size the window system
// refuses still fails the test.
void TestVer::frame() {
    Ver ver;
    QCOMPARE(ver.windowTitle(), QStringLiteral("バージョン情報"));
    QCOMPARE(ver.font().family(), QStringLiteral("Microsoft Sans Serif"));
    QCOMPARE(ver.font().pointSizeF(), 8.25);
    const Qt::WindowFlags flags = ver.windowFlags();
    // WindowType_Mask keeps only the window-type bits, so this checks that the box is a tool
    // window whatever hint flags are also set.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes pin the box at 292 by 266. The size read after showing
    // confirms that the window system kept it.
    QCOMPARE(ver.minimumSize(), QSize(292, 266));
    QCOMPARE(ver.maximumSize(), QSize(292, 266));
    ver.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ver));
    QCOMPARE(ver.size(), QSize(292, 266));
    QVERIFY(!ver.isModal());
}

// Each row names one label by the text it shows. The points value is read only when a family is
// given, so rows that use the box's own font carry 0.0.
void TestVer::labels_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("family");  // empty: the box's own font
    QTest::addColumn<qreal>("points");

    QTest::newRow("tool") << QStringLiteral("*  ZaduzorADI : Ver1.0.0  R01A MULTI PROCESS")
                          << QRect(8, 8, 264, 16) << QString() << 0.0;
    QTest::newRow("engine") << QStringLiteral("*  MavoEngine   : Ver1.0.0  R01A")
                            << QRect(8, 32, 264, 16) << QString() << 0.0;
    QTest::newRow("name") << QStringLiteral("Talvane ROM Tool Version") << QRect(16, 80, 264, 24)
                          << QStringLiteral("MS UI Gothic") << 11.25;
    QTest::newRow("converter") << QStringLiteral("MOT TO HEX OBJECT CONVERTER Ver0.90")
                               << QRect(14, 112, 264, 24) << QStringLiteral("MS UI Gothic") << 9.0;
    QTest::newRow("thanks") << QStringLiteral("Special Thanks for") << QRect(8, 192, 192, 16)
                            << QString() << 0.0;
    QTest::newRow("users") << QStringLiteral("All  Talvane Users") << QRect(8, 216, 192, 16)
                           << QString() << 0.0;
}

void TestVer::labels() {
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    QFETCH(QString, family);
    QFETCH(qreal, points);

    Ver ver;
    QLabel* found = nullptr;
    // Every label is visited rather than stopping at the first match, so a second label with the
    // same text fails the test instead of being missed.
    for (QLabel* label : ver.findChildren<QLabel*>()) {
        if (label->text() == text) {
            QVERIFY2(!found, "text shown twice");
            found = label;
        }
    }
    QVERIFY2(found, qPrintable(QStringLiteral("no label \"%1\"").arg(text)));
    QCOMPARE(found->geometry(), geometry);
    if (family.isEmpty()) {
        // Comparing whole QFont values checks that the label takes every attribute from the box,
        // not just its family and size.
        QCOMPARE(found->font(), ver.font());
    } else {
        // Family and size are checked as requested. The width check below measures with whatever
        // font the requested one resolves to on this machine, and that resolved family is printed
        // if the text overflows.
        QCOMPARE(found->font().family(), family);
        QCOMPARE(found->font().pointSizeF(), points);
    }
    // The text is not cut off by the label's edge.
    QVERIFY2(found->fontMetrics().horizontalAdvance(text) <= geometry.width(),
             qPrintable(QFontInfo(found->font()).family()));
}

// Together with the one-label-per-text lookup in labels(), the count of six means the box holds
// exactly those six texts and no other label.
void TestVer::rule() {
    Ver ver;
    auto* line = ver.findChild<QFrame*>(QStringLiteral("line1"));
    QVERIFY(line);
    QCOMPARE(line->frameShape(), QFrame::HLine);
    // At 296 wide from x 0, the rule is wider than the 292-wide box, so it reaches past the right
    // edge.
    QCOMPARE(line->geometry(), QRect(0, 176, 296, 8));
    QCOMPARE(ver.findChildren<QLabel*>().size(), 6);
}

void TestVer::okButton() {
    Ver ver;
    auto* ok = ver.findChild<QPushButton*>(QStringLiteral("btn_OK"));
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isFlat());
    QCOMPARE(ok->geometry(), QRect(224, 216, 56, 24));
    // The box's only button is its default button: Enter presses it.
    QVERIFY(ok->isDefault());
}

// The flat OK is drawn as a default button while it has the keyboard, and flat without it.
void TestVer::okShowsFocus() {
    // Focus reaches the button only after the window is activated, which is why the check retries
    // with QTRY_VERIFY.
    Ver ver;
    ver.show();
    ver.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&ver));
    auto* ok = ver.findChild<QPushButton*>(QStringLiteral("btn_OK"));
    QTRY_VERIFY(ok->hasFocus());
    const QImage focused = ok->grab().toImage();
    ok->clearFocus();
    QVERIFY(!ok->hasFocus());
    const QImage flat = ok->grab().toImage();
    QVERIFY(focused != flat);
    // A freestanding flat button of the same size and font gives the unfocused look to compare
    // against. Its image is converted to the format of flat first, so that only the pixels are
    // compared.
    QPushButton plain(QStringLiteral("OK"));
    plain.setFlat(true);
    plain.resize(ok->size());
    plain.setFont(ok->font());
    QCOMPARE(flat, plain.grab().toImage().convertToFormat(flat.format()));
}

// Each QPointer turns null once its box is deleted. With WA_DeleteOnClose set, that deletion is
// how the test sees which box OK closed.
void TestVer::okClosesOnlyThatBox() {
    QPointer<Ver> first = new Ver;
    QPointer<Ver> second = new Ver;
    first->setAttribute(Qt::WA_DeleteOnClose);
    second->setAttribute(Qt::WA_DeleteOnClose);
    first->show();
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(first));
    QVERIFY(QTest::qWaitForWindowExposed(second));

    QTest::mouseClick(first->findChild<QPushButton*>(QStringLiteral("btn_OK")), Qt::LeftButton);
    // WA_DeleteOnClose deletes the widget through deleteLater, so the pointer clears only after
    // the event loop runs; the check retries.
    QTRY_VERIFY(first.isNull());
    QVERIFY(second);
    QVERIFY(second->isVisible());
    // The second box is still open at the end, so it is deleted here and does not outlive the
    // test.
    delete second;
}

QTEST_MAIN(TestVer)
#include "test_ver.moc"
