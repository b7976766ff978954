#include "engine/destination/file_system.h"
#include "engine/hex/hex_field.h"

namespace talvane {

namespace destination_fs {

std::ptrdiff_t content_start(const char* head, std::ptrdiff_t got, bool file_start) {
    std::ptrdiff_t at = 0;
    if (file_start && got >= 3 && head[0] == '\xEF' && head[1] == '\xBB' && head[2] == '\xBF')
        at = 3;
    while (at < got &&
           (head[at] == '\n' || head[at] == '\r' || head[at] == ' ' || head[at] == '\t')) {
        ++at;
    }
    return at;
}

// An S-record starts "S", a record type digit and the two hex digits of its count, after a
// UTF-8 byte order mark and blank lines, as editors leave them; Intel HEX text starts ":" and a
// hex digit.
Content classify_content(const char* head, std::ptrdiff_t got) {
    const auto hex = [](char c) {
        return (hexfield::kValue[static_cast<unsigned char>(c)] & hexfield::kNotHex) == 0;
    };
    if (got < 0) return Content::unreadable;
    if (got == 0) return Content::empty;
    if (got >= 2 && head[0] == ':' && hex(head[1])) return Content::intel_hex;
    const std::ptrdiff_t at = content_start(head, got, true);
    const char* s = head + at;
    if (got - at >= 4 && s[0] == 'S' && s[1] >= '0' && s[1] <= '9' && hex(s[2]) && hex(s[3]))
        return Content::s_record;
    return Content::other;
}

}  // namespace destination_fs

}  // namespace talvane
