/*
 * Turns a text file's bytes into the viewer's numbered lines. decode_text tries UTF-8 first and
 * falls back to CP932, which on Windows comes from the system's code page 932 and elsewhere from
 * Qt's decoders. numbered_lines then splits the decoded text at CR, LF or CR LF and prefixes each
 * line with its number.
 */
#include "text_file.h"

#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace mavo_winp {

namespace {

#ifdef Q_OS_WIN
// Qt on Windows has no CP932 converter of its own; the system's code page 932 table is it.
QString windows_japanese(QByteArrayView bytes) {
    constexpr UINT kShiftJis = 932;
    // Empty input returns an empty string before either call. The first call only measures the
    // result in UTF-16 units; the second fills a string of that length.
    if (bytes.isEmpty()) return {};
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(kShiftJis, 0, bytes.data(), size, nullptr, 0);
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(kShiftJis, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(text.data()),
                        length);
    return text;
}
#else
QString windows_japanese(QByteArrayView bytes) {
    // Qt's converters come from ICU; both names map to the CP932 table.
    for (const char* name : {"CP932", "Shift_JIS"}) {
        QStringDecoder decoder(name);
        // The first name the decoder knows is used; if neither is known, the system's locale
        // decoder takes the bytes.
        if (decoder.isValid()) return decoder.decode(bytes);
    }
    return QStringDecoder(QStringDecoder::System).decode(bytes);
}
#endif

}  // namespace

QString decode_text(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // A single invalid sequence sends the whole file to CP932.
    if (!utf8.hasError()) return text;
    return windows_japanese(bytes);
}

QStringList numbered_lines(const QString& text) {
    QStringList lines;
    const QStringView all(text);
    qsizetype start = 0;
    int number = 0;
    while (start < all.size()) {
        qsizetype end = start;
        while (end < all.size() && all[end] != u'\n' && all[end] != u'\r') ++end;
        char digits[16];
        const auto [digits_end, ec] = std::to_chars(std::begin(digits), std::end(digits), ++number);
        const auto width = static_cast<qsizetype>(digits_end - digits);
        QString line;
        line.reserve(std::max<qsizetype>(width, 6) + 1 + (end - start));
        line.fill(u' ', std::max<qsizetype>(6 - width, 0));
        line.append(QLatin1StringView(digits, width))
            .append(u'\t')
            .append(all.sliced(start, end - start));
        lines.append(std::move(line));
        // CR LF counts as one line end; a lone CR or LF is one each. A final line end moves start
        // to the text's size and ends the loop, so "a\n\nb\n" gives three lines, the middle one
        // empty.
        if (end + 1 < all.size() && all[end] == u'\r' && all[end + 1] == u'\n') ++end;
        start = end + 1;
    }
    return lines;
}

}  // namespace mavo_winp
