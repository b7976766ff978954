#include "engine/destination/file_system.h"
#include "engine/hex/hex_field.h"

namespace destination_fs {

// An S-record starts "S", a record type digit and the two hex digits of its count; Intel HEX
// text starts ":" and a hex digit.
Content classify_content(const char* head, std::ptrdiff_t got) {
    const auto hex = [](char c) {
        return (hexfield::kValue[static_cast<unsigned char>(c)] & hexfield::kNotHex) == 0;
    };
    if (got < 0) return Content::unreadable;
    if (got == 0) return Content::empty;
    if (got >= 4 && head[0] == 'S' && head[1] >= '0' && head[1] <= '9' && hex(head[2]) &&
        hex(head[3]))
        return Content::s_record;
    if (got >= 2 && head[0] == ':' && hex(head[1])) return Content::intel_hex;
    return Content::other;
}

}  // namespace destination_fs
