#pragma once
// Turning the bytes of a text file into the numbered lines the viewer shows.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace mavo_winp {

// UTF-8 (a leading BOM is dropped) when the bytes are valid UTF-8, otherwise
// Shift_JIS as Windows writes it (CP932).
QString decode_text(QByteArrayView bytes);

// The lines of the text, each as "%6d\t" + line. LF, CR LF and CR end a line;
// a line end at the very end starts no further line, so empty text has no lines.
QStringList numbered_lines(const QString& text);

}  // namespace mavo_winp
