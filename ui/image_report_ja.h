#pragma once
// The image report in Japanese, for イメージ情報: the figures of the command line's report
// under Japanese labels, in columns for a monospaced face (a Japanese character is two
// columns wide).

#include <QFont>
#include <QString>
#include <cstdint>
#include <vector>

#include "talvane/image_report.h"

namespace mavo_winp {

// Lines end in "\n".
QString japanese_image_report(const talvane::ImageFigures& figures);

// The device and the filled ranges in one line, each range as the report's 範囲 lines give it:
// what the map is read as.
QString japanese_ranges(const std::vector<talvane::AddressRange>& ranges, std::uint32_t rom_size);

// A monospaced face that holds Japanese: the Windows one, else IPA Gothic (as fontconfig and
// Wine find it), else the system's fixed face.
QFont report_font();

}  // namespace mavo_winp
