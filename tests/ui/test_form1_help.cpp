// The main window's About and help commands: its toolbar button and menu items.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "fake_prompts.h"
#include "ui/form1.h"
#include "ui/help_topics.h"
#include "ui/ver.h"

using namespace mavo_winp;

// Registers DesktopOpen with the meta-type system so it can serve as a QTest data column and be
// read back with QFETCH.
Q_DECLARE_METATYPE(mavo_winp::DesktopOpen)

namespace {

// Collects every visible top-level Ver window, so a box that was closed or hidden no longer
// counts. The order follows QApplication::topLevelWidgets().
QList<Ver*> aboutBoxes() {
    QList<Ver*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* ver = qobject_cast<Ver*>(widget);
        if (ver && ver->isVisible()) boxes << ver;
    }
    return boxes;
}

// The action with this text, or a toolbar button with this tooltip.
QAction* actionNamed(QWidget* window, const QString& text) {
    // Returns the first match. Matching on the tooltip lets a toolbar button be found by its
    // tooltip text. Callers QVERIFY the result, because it is null when nothing matches.
    for (QAction* action : window->findChildren<QAction*>())
        if (action->text() == text || action->toolTip() == text) return action;
    return nullptr;
}

// Everything the user sees of the main window's state.
QStringList snapshot(const Form1& form) {
    // Builds a list of the title, visibility, geometry, every label, line edit and radio button
    // keyed by object name, and transflag. Two snapshots taken around a command are equal only if
    // none of these changed.
    QStringList state{form.windowTitle(), QString::number(form.isVisible())};
    const QRect g = form.geometry();
    state << QStringLiteral("%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    for (const QLabel* label : form.findChildren<QLabel*>())
        state << label->objectName() + QLatin1Char('=') + label->text();
    for (const QLineEdit* edit : form.findChildren<QLineEdit*>())
        state << edit->objectName() + QLatin1Char('=') + edit->text();
    for (const QRadioButton* radio : form.findChildren<QRadioButton*>())
        state << radio->objectName() + QLatin1Char('=') + QString::number(radio->isChecked());
    // transflag is stored as its integer value so it can join the string list.
    state << QString::number(static_cast<int>(form.transflag));
    return state;
}

}  // namespace

// Each test builds its own Form1 on the stack. init and cleanup run around every test function and
// every data row.
class TestForm1Help : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void toolbarButtonOpensAnotherBoxEachTime();
    void menuItemOpensAboutBox();
    void keyboardOpensAndClosesAboutBox_data();
    void keyboardOpensAndClosesAboutBox();
    void helpTopicsOpenTheHelpFile_data();
    void helpTopicsOpenTheHelpFile();

  private:
    // A new FakePrompts is made for each test. The tests set desktop_answer on it and read back
    // the messages, their owners and the opened files it recorded.
    std::unique_ptr<FakePrompts> prompts;
};

void TestForm1Help::init() {
    prompts = std::make_unique<FakePrompts>();
}

void TestForm1Help::cleanup() {
    // About boxes are top-level and outlive the local Form1, so leftovers are deleted here.
    // Otherwise the next test's box counts would include them.
    for (Ver* ver : aboutBoxes()) delete ver;
    prompts.reset();
    // Clears the folder list, because the previous test's temporary folder is gone once that test
    // ends.
    set_help_folders({});
}

void TestForm1Help::toolbarButtonOpensAnotherBoxEachTime() {
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QStringList before = snapshot(form);

    auto* toolBar = form.findChild<QToolBar*>(QStringLiteral("toolBar1"));
    QVERIFY(toolBar);
    QAction* helpButton = actionNamed(&form, QStringLiteral("ヘルプ（H)"));
    QVERIFY(helpButton);
    // widgetForAction gives the QToolButton itself, so the click below goes through the real
    // button rather than triggering the action.
    auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(helpButton));
    QVERIFY(button);

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(aboutBoxes().size(), 1);
    QTest::mouseClick(button, Qt::LeftButton);
    const QList<Ver*> boxes = aboutBoxes();
    QCOMPARE(boxes.size(), 2);
    // The second click must open a new box, not reuse or re-show the first.
    QVERIFY(boxes.at(0) != boxes.at(1));
    for (Ver* ver : boxes) {
        QVERIFY(!ver->isModal());
        QCOMPARE(ver->windowTitle(), QStringLiteral("バージョン情報"));
    }
    QVERIFY(prompts->messages.isEmpty());
    QVERIFY(prompts->opened_files.isEmpty());

    // OK closes that box only; the main window is as it was.
    QPointer<Ver> closed = boxes.at(0);
    QTest::mouseClick(closed->findChild<QPushButton*>(QStringLiteral("btn_OK")), Qt::LeftButton);
    QTRY_VERIFY(closed.isNull());
    QCOMPARE(aboutBoxes(), QList<Ver*>{boxes.at(1)});
    QCOMPARE(snapshot(form), before);
}

void TestForm1Help::menuItemOpensAboutBox() {
    Form1 form;
    form.show();
    QAction* item = actionNamed(&form, QStringLiteral("バージョン情報(&V)"));
    QVERIFY(item);
    // Triggering twice must give two boxes, just as the toolbar button does.
    item->trigger();
    item->trigger();
    QCOMPARE(aboutBoxes().size(), 2);
    QVERIFY(prompts->opened_files.isEmpty());
}

// The About box's keyboard path: Alt+H V opens the box active, with the keyboard on OK;
// the key closes the box it is pressed in, on OK or on the box itself, and leaves another.
void TestForm1Help::keyboardOpensAndClosesAboutBox_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void TestForm1Help::keyboardOpensAndClosesAboutBox() {
    QFETCH(int, key);
    Form1 form;
    form.show();
    QList<QPointer<Ver>> boxes;
    // Two rounds leave two boxes open, with boxes[1] being the newer one.
    for (int round = 0; round < 2; ++round) {
        // The previous round left its box active, so the main window is reactivated before Alt+H
        // can reach its menu bar.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, Qt::Key_H, Qt::AltModifier);
        // Alt+H opens the Help menu as a popup, and V then picks the About item through its
        // mnemonic.
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_V);
        QTRY_COMPARE(aboutBoxes().size(), round + 1);
        QPointer<Ver> box;
        // The assignment inside QTRY_VERIFY is retried until the active window is a Ver.
        QTRY_VERIFY((box = qobject_cast<Ver*>(QApplication::activeWindow())));
        QTRY_COMPARE(QApplication::focusWidget(),
                     box->findChild<QPushButton*>(QStringLiteral("btn_OK")));
        boxes << box;
    }
    QTest::keyClick(boxes[1], Qt::Key(key));  // the box itself
    QTRY_VERIFY(boxes[1].isNull());
    // Closing one box must leave the other one open and visible.
    QVERIFY(boxes[0] && boxes[0]->isVisible());
    QTest::keyClick(boxes[0]->findChild<QPushButton*>(QStringLiteral("btn_OK")), Qt::Key(key));
    QTRY_VERIFY(boxes[0].isNull());
    QVERIFY(form.isVisible());
}

// The menu item hands the help file to the desktop's opener, and tells when there is none
// or the opener fails; the main window stays as it was.
void TestForm1Help::helpTopicsOpenTheHelpFile_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<DesktopOpen>("answer");
    // An empty message means no prompt is expected.
    QTest::addColumn<QString>("message");  // empty: none
    QTest::newRow("opened") << true << DesktopOpen::Opened << QString();
    QTest::newRow("failed") << true << DesktopOpen::Failed
                            << QStringLiteral(
                                   " ヘルプファイル PELTRIX.chm を開けません。Debian では xchm、"
                                   "xdg-utils、file をインストールしてください。 ");
    QTest::newRow("no help file") << false << DesktopOpen::Opened
                                  << QStringLiteral(
                                         " ヘルプファイル PELTRIX.chm が見つかりません。 ");
}

void TestForm1Help::helpTopicsOpenTheHelpFile() {
    QFETCH(bool, present);
    QFETCH(DesktopOpen, answer);
    QFETCH(QString, message);
#ifdef Q_OS_WIN  // no packages to name
    // The expected text loses only the package sentence and keeps the spaces at both ends: "
    // ヘルプファイル PELTRIX.chm を開けません。 ". In rows without that sentence, nothing is removed.
    message.remove(
        QStringLiteral("Debian では xchm、xdg-utils、file をインストールしてください。"));
#endif
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("PELTRIX.chm"));
    if (present) {
        // Opening the file for writing creates it empty. Only its presence matters.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    set_help_folders({folder.path()});
    // This sets what the fake opener reports. In the "no help file" row the opener is never
    // reached, so Opened goes unused.
    prompts->desktop_answer = answer;

    Form1 form;
    form.show();
    const QStringList before = snapshot(form);
    QAction* item = actionNamed(&form, QStringLiteral("トピックの検索(&T)"));
    QVERIFY(item);
    item->trigger();
    // The opener receives the full path only when the file exists.
    QCOMPARE(prompts->opened_files, present ? QStringList{path} : QStringList{});
    QCOMPARE(prompts->messages, message.isEmpty() ? QStringList{} : QStringList{message});
    // Any message must be owned by the main window.
    QCOMPARE(prompts->owners, message.isEmpty() ? QList<QWidget*>{} : QList<QWidget*>{&form});
    QVERIFY(aboutBoxes().isEmpty());
    QCOMPARE(snapshot(form), before);
}

// QTEST_MAIN creates the QApplication and runs the slots. The moc include that follows is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestForm1Help)
#include "test_form1_help.moc"
