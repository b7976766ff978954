#include "ui/text_file.h"

#include <QStringDecoder>
#include <utility>

namespace mavo_winp {

namespace {

QStringDecoder windows_japanese() {
    // Qt's converters come from ICU; both names map to the CP932 table.
    for (const char* name : {"CP932", "Shift_JIS"}) {
        QStringDecoder decoder(name);
        if (decoder.isValid()) return decoder;
    }
    return QStringDecoder(QStringDecoder::System);
}

}  // namespace

QString decode_text(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    QStringDecoder japanese = windows_japanese();
    return japanese.decode(bytes);
}

QStringList numbered_lines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    int number = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) end = text.size();
        qsizetype stop = end;
        if (stop > start && text.at(stop - 1) == u'\r') --stop;
        QString line = QStringLiteral("%1\t").arg(++number, 6);
        line.append(QStringView(text).sliced(start, stop - start));
        lines.append(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace mavo_winp
