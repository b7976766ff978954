#pragma once
// Names a screen reader reads for controls whose visible text does not say what they are.

#include <QString>

class QAbstractScrollArea;

namespace mavo_winp {

// A menu or label text as it is read: without its access key, "変換(&T)" as "変換" and
// "&Open" as "Open".
QString accessible_text(const QString& text);

// Names the scroll bars of an area after the area's own accessible name.
void name_scroll_bars(QAbstractScrollArea* area);

}  // namespace mavo_winp
