// The four forms come from their Qt Designer files: every widget and action a .ui file
// names is in the window with the file's geometry and texts.

#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtTest>
#include <memory>

#include "engine/image/rom_image.h"
#include "ui/form1.h"
#include "ui/image_info_dialog.h"
#include "ui/ver.h"
#include "ui/view.h"

namespace {

// What a .ui file says about one object.
struct Described {
    QString kind;  // "widget" or "action"
    QString className;
    QString name;
    QRect geometry;  // null when the file gives none
    QMap<QString, QString> texts;
};

// The objects of a .ui file with their geometry and their string properties.
QList<Described> describedIn(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader xml(&file);
    QList<Described> objects;
    QList<int> open;  // indexes into objects of the enclosing widgets and actions
    QString property;
    QList<int> rect;
    while (!xml.atEnd()) {
        xml.readNext();
        const QString tag = xml.name().toString();
        if (xml.isStartElement()) {
            if (tag == QLatin1String("widget") || tag == QLatin1String("action")) {
                open << int(objects.size());
                objects << Described{tag,
                                     xml.attributes().value(QLatin1String("class")).toString(),
                                     xml.attributes().value(QLatin1String("name")).toString(),
                                     QRect(),
                                     {}};
            } else if (tag == QLatin1String("property")) {
                property = xml.attributes().value(QLatin1String("name")).toString();
                rect.clear();
            } else if (!open.isEmpty() && property == QLatin1String("geometry") &&
                       QStringList{"x", "y", "width", "height"}.contains(tag)) {
                rect << xml.readElementText().toInt();
                if (rect.size() == 4)
                    objects[open.back()].geometry = QRect(rect[0], rect[1], rect[2], rect[3]);
            } else if (!open.isEmpty() && tag == QLatin1String("string") && !property.isEmpty()) {
                objects[open.back()].texts.insert(property, xml.readElementText());
            }
        } else if (xml.isEndElement()) {
            if (tag == QLatin1String("widget") || tag == QLatin1String("action")) open.removeLast();
            if (tag == QLatin1String("property")) property.clear();
        }
    }
    return xml.hasError() ? QList<Described>{} : objects;
}

}  // namespace

class TestForms : public QObject {
    Q_OBJECT

  private slots:
    void fromDesignerFiles_data();
    void fromDesignerFiles();
};

void TestForms::fromDesignerFiles_data() {
    QTest::addColumn<QString>("file");
    for (const char* file : {"form1.ui", "view.ui", "ver.ui", "image_info_dialog.ui"})
        QTest::newRow(file) << file;
}

void TestForms::fromDesignerFiles() {
    QFETCH(QString, file);
    const QList<Described> objects = describedIn(QStringLiteral(TALVANE_FORMS "/") + file);
    QVERIFY2(objects.size() > 5, qPrintable(file));
    std::unique_ptr<QWidget> window;
    if (file == QLatin1String("form1.ui")) window = std::make_unique<mavo_winp::Form1>();
    if (file == QLatin1String("view.ui"))
        window = std::make_unique<mavo_winp::view>(std::make_shared<mavo_winp::view_shared>());
    if (file == QLatin1String("ver.ui")) window = std::make_unique<mavo_winp::Ver>();
    if (file == QLatin1String("image_info_dialog.ui"))
        window = std::make_unique<mavo_winp::ImageInfoDialog>(std::make_shared<RomImage>());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(window->objectName(), objects.front().name);
    int placed = 0;
    for (const Described& object : objects.mid(1)) {
        QObject* live = object.kind == QLatin1String("action")
                            ? static_cast<QObject*>(window->findChild<QAction*>(object.name))
                            : window->findChild<QWidget*>(object.name);
        QVERIFY2(live, qPrintable(object.name));
        QVERIFY2(live->inherits(qPrintable(object.className == QLatin1String("Line")
                                               ? QStringLiteral("QFrame")
                                               : object.className)) ||
                     object.kind == QLatin1String("action"),
                 qPrintable(object.name));
        if (!object.geometry.isNull() && qobject_cast<QWidget*>(live) &&
            object.className != QLatin1String("QMenuBar") &&
            object.name != QLatin1String("client")) {
            QCOMPARE(qobject_cast<QWidget*>(live)->geometry(), object.geometry);
            ++placed;
        }
        for (auto text = object.texts.cbegin(); text != object.texts.cend(); ++text)
            QCOMPARE(live->property(qPrintable(text.key())).toString(), text.value());
    }
    // The image report is laid out: its file gives no places.
    if (file != QLatin1String("image_info_dialog.ui")) QVERIFY(placed >= 3);
}

QTEST_MAIN(TestForms)
#include "test_forms.moc"
