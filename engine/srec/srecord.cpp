#include "engine/srec/srecord.h"

#include <cstddef>

#include "engine/hex/hex_codec.h"
#include "engine/hex/hex_field.h"

namespace talvane {

namespace {

// Out of line: almost every record ends at its checksum.
[[gnu::noinline]] bool only_blanks(std::string_view rest) {
    return rest.find_first_not_of(" \t") == std::string_view::npos;
}

int head_bytes(int type) {
    return has_page(type) ? 4 : 3;
}

// Sets what every record gets from its fields; `digits` and `data_sum` are set already.
void finish(SRecord& r, int type, int ll, int page, int address, int check) {
    const unsigned sum =
        static_cast<unsigned>(ll + page + (address >> 8) + (address & 0xFF)) + r.data_sum;
    r.type = type;
    r.count = static_cast<std::uint8_t>(ll);
    r.page = static_cast<std::uint8_t>(page);
    r.address = static_cast<std::uint16_t>(address);
    r.length = ll - head_bytes(type);
    r.checksum = static_cast<unsigned>(check);
    r.expected = 0xFF - (sum & 0xFF);
}

// The byte two hex digits spell.
int value2(const char* p) {
    return hexfield::kValue[static_cast<unsigned char>(p[0])] << 4 |
           hexfield::kValue[static_cast<unsigned char>(p[1])];
}

}  // namespace

bool read_srecord(std::string_view line, int type, SRecord& r) {
    if (line.size() < 4) return false;
    const char* p = line.data();
    const int ll = hexfield::parse2(p + 2);
    const int head = head_bytes(type);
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
    r.digits = d;
    if (!hexcodec::check(d, static_cast<std::size_t>(n), r.data_sum)) {
        // Blanks or stray characters: each field is read as formatted input reads it, and
        // the bytes are kept as plain digits.
        std::uint8_t bytes[0xFF];
        unsigned sum = 0;
        for (int i = 0; i < n; ++i) {
            const int v = hexfield::parse2(d + 2 * i);
            if (v < 0) return false;
            bytes[i] = static_cast<std::uint8_t>(v);
            sum += static_cast<unsigned>(v);
        }
        hexcodec::encode(bytes, static_cast<std::size_t>(n), r.text);
        r.digits = r.text;
        r.data_sum = sum & 0xFF;
    }
    const int check = hexfield::parse2(p + 2 + 2 * ll);
    if (check < 0) return false;
    finish(r, type, ll, page, address, check);
    return true;
}

std::size_t read_plain_srecord(std::string_view text, SRecord& r) {
    // The count's digits and the 16 characters from them on are read as one block.
    if (text.size() < 18 || text[0] != 'S') return 0;
    const unsigned type = static_cast<unsigned char>(text[1]) - '0';
    if (type > 9 || (0x307u >> type & 1) == 0) return 0;  // 0, 1, 2, 8, 9
    const char* p = text.data();
    const hexcodec::HexRun run(p + 2);
    // The count and the next three bytes: page and address, or address and one more.
    const std::uint32_t head = run.first_bytes();
    const auto ll = static_cast<int>(head >> 24);
    const int address_bytes = head_bytes(static_cast<int>(type));
    const auto fields_end = static_cast<std::size_t>(4 + 2 * ll);
    if (ll < address_bytes || text.size() <= fields_end) return 0;
    if (text[fields_end] != '\n' && text[fields_end] != '\r') return 0;
    // Every byte from the count to the checksum.
    unsigned sum;
    if (!run.check(fields_end - 2, sum)) return 0;

    const bool paged = has_page(static_cast<int>(type));
    const int page = paged ? static_cast<int>(head >> 16 & 0xFF) : 0;
    const auto address = static_cast<int>((paged ? head : head >> 8) & 0xFFFF);
    const int check = value2(p + fields_end - 2);
    r.digits = p + 2 + 2 * address_bytes;
    r.data_sum =
        (sum - static_cast<unsigned>(ll + page + (address >> 8) + (address & 0xFF) + check)) & 0xFF;
    finish(r, static_cast<int>(type), ll, page, address, check);
    return fields_end;
}

}  // namespace talvane
