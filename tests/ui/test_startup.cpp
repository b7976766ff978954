// What the program sets up as it starts: Qt's own dialogs in Japanese whatever the
// locale, and the optional source argument taken as the open dialog would take it.

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "fake_prompts.h"
#include "ui/form1.h"
#include "ui/startup.h"

using mavo_winp::Form1;

namespace {

// The three fields and the status that choosing a source fills in.
QStringList fields(Form1& form) {
    QStringList values;
    for (const char* name : {"l_srcfile", "l_disfile", "l_sts"})
        values << form.findChild<QLabel*>(QString::fromLatin1(name))->text();
    values << form.findChild<QLineEdit*>(QStringLiteral("t_fnm"))->text();
    return values;
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("sub/folder.mot")));
        QFile source(dir_.filePath(QStringLiteral("sub/prog.rev.mot")));
        QVERIFY(source.open(QIODevice::WriteOnly));
    }

    // Run first: before the translations are installed Qt speaks English.
    void qtDialogsSpeakJapanese() {
        const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
        QCOMPARE(lookIn(), QStringLiteral("Look in:"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(mavo_winp::install_japanese_translations());
        QCOMPARE(lookIn(), QStringLiteral("アドレス:"));
        QCOMPARE(QLocale().language(), QLocale::Japanese);

        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                 QDialogButtonBox::Open);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
        QCOMPARE(buttons.button(QDialogButtonBox::Open)->text(), QStringLiteral("開く"));
    }

    void translationsFolders() {
        const QStringList folders = mavo_winp::translation_folders();
        QVERIFY(!folders.isEmpty());
        QCOMPARE(folders.front(), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        QVERIFY(QFile::exists(folders.front() + QStringLiteral("/qtbase_ja.qm")));
    }

    // The argument fills the window exactly as the open dialog answering with the
    // file's absolute path does.
    void sourceArgument_data() {
        QTest::addColumn<QString>("argument");  // relative to the temporary folder, or absolute
        QTest::addColumn<QString>("chosen");    // what the dialog would answer; empty: nothing
        QTest::newRow("relative") << "sub/prog.rev.mot"
                                  << "sub/prog.rev.mot";
        QTest::newRow("dot-dot and dot") << "sub/../sub/./prog.rev.mot"
                                         << "sub/prog.rev.mot";
        QTest::newRow("absolute") << "@/sub/prog.rev.mot"
                                  << "sub/prog.rev.mot";
        QTest::newRow("missing file") << "sub/none.mot"
                                      << "sub/none.mot";
        QTest::newRow("folder") << "sub/folder.mot"
                                << "";
    }

    void sourceArgument() {
        QFETCH(QString, argument);
        QFETCH(QString, chosen);
        if (argument.startsWith(u'@')) argument = dir_.path() + argument.mid(1);
        QVERIFY(QDir::setCurrent(dir_.path()));

        FakePrompts prompts;
        Form1 dialogForm;
        dialogForm.show();
        if (!chosen.isEmpty()) {
            prompts.next_file = dir_.filePath(chosen);
            dialogForm.Open_src();
        }
        Form1 argumentForm;
        argumentForm.show();
        mavo_winp::take_source_argument(argumentForm, {argument, QStringLiteral("ignored.mot")});
        QCOMPARE(fields(argumentForm), fields(dialogForm));
        if (!chosen.isEmpty()) {
            QCOMPARE(fields(argumentForm).front(), QDir::toNativeSeparators(dir_.filePath(chosen)));
        } else {
            QCOMPARE(fields(argumentForm), (QStringList{"", "", "", ""}));
        }
        QVERIFY(prompts.messages.isEmpty());
    }

    void noArgument() {
        Form1 form;
        form.show();
        mavo_winp::take_source_argument(form, {});
        QCOMPARE(fields(form), (QStringList{"", "", "", ""}));
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
