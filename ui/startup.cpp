/*
 * Prepares the application before its window opens. install_japanese_translations sets the
 * Japanese locale and loads qtbase_ja from the first folder of translation_folders that holds it.
 * substitute_fonts maps the Windows face names onto IPA faces. take_source_argument then hands the
 * first command-line argument to the form as a chosen source.
 */
#include "startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "form1.h"

namespace mavo_winp {

QStringList translation_folders() {
    QStringList folders{QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                        QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
    // When the program sits in Qt's own folder, both entries name the same folder; it is searched
    // once.
    folders.removeDuplicates();
    return folders;
}

bool install_japanese_translations() {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // Parented to the application so it lives as long as the application; it is deleted here only
    // when no folder held the file.
    auto* translator = new QTranslator(QCoreApplication::instance());
    for (const QString& folder : translation_folders()) {
        if (translator->load(QStringLiteral("qtbase_ja"), folder)) {
            return QCoreApplication::installTranslator(translator);
        }
    }
    delete translator;
    return false;
}

void substitute_fonts() {
    // Proportional for the form and print fonts, fixed-pitch for the viewer's text.
    const QStringList proportional{QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")};
    QFont::insertSubstitutions(QStringLiteral("MS UI Gothic"), proportional);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), proportional);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"),
                               {QStringLiteral("IPAGothic"), QStringLiteral("Monospace")});
}

void take_source_argument(Form1& form, const QStringList& arguments) {
    if (arguments.isEmpty()) return;
    const QFileInfo source(arguments.front());
    if (source.isDir()) return;
    // Only the first argument counts; cleanPath drops "." and ".." parts from the absolute path.
    form.Take_chosen(QDir::cleanPath(source.absoluteFilePath()));
}

}  // namespace mavo_winp
