#pragma once
// Colours of the classic Windows scheme that Qt's palette has no role for.

#include <QColor>

namespace mavo_winp {

// Inactive-caption text: the background of value labels and fields.
inline const QColor kInactiveCaptionText(0xD4, 0xD0, 0xC8);

}  // namespace mavo_winp
