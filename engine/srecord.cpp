#include "engine/srecord.h"

#include <cstddef>

#include "engine/hex_codec.h"
#include "engine/hex_field.h"

namespace {

// Out of line: almost every record ends at its checksum.
[[gnu::noinline]] bool only_blanks(std::string_view rest) {
    return rest.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

bool read_srecord(std::string_view line, int type, SRecord& r) {
    if (line.size() < 4) return false;
    const char* p = line.data();
    const int ll = hexfield::parse2(p + 2);
    const int head = has_page(type) ? 4 : 3;
    const auto fields_end = static_cast<std::size_t>(4 + 2 * ll);
    if (ll < head || line.size() < fields_end) return false;
    if (line.size() > fields_end && !only_blanks(line.substr(fields_end))) return false;

    int page = 0;
    int address;
    const char* d;
    if (has_page(type)) {
        page = hexfield::parse2(p + 4);
        address = hexfield::parse4(p + 6);
        d = p + 10;
    } else {
        address = hexfield::parse4(p + 4);
        d = p + 8;
    }
    if (page < 0 || address < 0) return false;

    const int n = ll - head;
    unsigned data_sum = 0;
    if (!hexcodec::decode(d, static_cast<std::size_t>(n), r.data, data_sum)) {
        // Blanks or stray characters: each field is read as formatted input reads it.
        data_sum = 0;
        for (int i = 0; i < n; ++i) {
            const int v = hexfield::parse2(d + 2 * i);
            if (v < 0) return false;
            r.data[i] = static_cast<std::uint8_t>(v);
            data_sum += static_cast<unsigned>(v);
        }
    }
    const unsigned sum =
        static_cast<unsigned>(ll + page + (address >> 8) + (address & 0xFF)) + data_sum;
    const int check = hexfield::parse2(p + 2 + 2 * ll);
    if (check < 0) return false;

    r.type = type;
    r.count = static_cast<std::uint8_t>(ll);
    r.page = static_cast<std::uint8_t>(page);
    r.address = static_cast<std::uint16_t>(address);
    r.length = n;
    r.checksum = static_cast<unsigned>(check);
    r.expected = 0xFF - (sum & 0xFF);
    return true;
}
