/*
 * Reads one S-record into an SRecord in one of two ways. read_plain_srecord is the strict path on
 * raw text: every field must be hex digits and a CR or LF must follow the checksum, or it returns
 * 0 for the caller to read the line again. read_srecord takes a line already split off, reads each
 * field as formatted input does and allows trailing blanks; when the data digits are not plain it
 * re-encodes them into r.text. Both paths end in finish, which stores the computed checksum in
 * `expected` beside the one read, without comparing the two.
 */
#include "engine/srecord.h"

#include <cstddef>

#include "engine/hex_codec.h"
#include "engine/hex_field.h"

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
    // `head` also counts the checksum byte, so `length` is the data bytes only: ll = 0x13 for S1
    // gives 16.
    r.length = ll - head_bytes(type);
    r.checksum = static_cast<unsigned>(check);
    // The ones' complement of the low byte: ll = 3, address 0x0000 and no data give 0xFC.
    r.expected = 0xFF - (sum & 0xFF);
}

// Two or four characters that are all hex digits, or -1.
int plain2(const char* p) {
    const std::uint8_t hi = hexfield::kValue[static_cast<unsigned char>(p[0])];
    const std::uint8_t lo = hexfield::kValue[static_cast<unsigned char>(p[1])];
    // kNotHex is set in the table entry of any non-digit, so one bad character makes the pair -1.
    return (hi | lo) & hexfield::kNotHex ? -1 : hi << 4 | lo;
}
int plain4(const char* p) {
    const int hi = plain2(p);
    const int lo = plain2(p + 2);
    return (hi | lo) < 0 ? -1 : hi << 8 | lo;
}

}  // namespace

unsigned SRecord::sum_of(int first, int n) const {
    // A sub-range is summed from `digits`, which must by now be plain hex digits, so the table
    // lookups need no check.
    if (first == 0 && n == length) return data_sum;
    unsigned sum = 0;
    for (int i = first; i < first + n; ++i)
        sum += hexfield::kValue[static_cast<unsigned char>(digits[2 * i])] << 4 |
               hexfield::kValue[static_cast<unsigned char>(digits[2 * i + 1])];
    return sum & 0xFF;
}

bool read_srecord(std::string_view line, int type, SRecord& r) {
    if (line.size() < 4) return false;
    const char* p = line.data();
    const int ll = hexfield::parse2(p + 2);
    const int head = head_bytes(type);
    const auto fields_end = static_cast<std::size_t>(4 + 2 * ll);
    // A -1 from parse2 also fails here. fields_end covers "S", the type, the two count digits and
    // 2 * LL characters, so the checksum sits at fields_end - 2.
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
        unsigned sum = 0;
        for (int i = 0; i < n; ++i) {
            const int v = hexfield::parse2(d + 2 * i);
            if (v < 0) return false;
            r.text[2 * i] = hexcodec::detail::kDigits[v >> 4];
            r.text[2 * i + 1] = hexcodec::detail::kDigits[v & 0xF];
            sum += static_cast<unsigned>(v);
        }
        r.digits = r.text;
        r.data_sum = sum & 0xFF;
    }
    // parse2 at p + 2 + 2 * ll reads the two characters just before fields_end.
    const int check = hexfield::parse2(p + 2 + 2 * ll);
    if (check < 0) return false;
    finish(r, type, ll, page, address, check);
    return true;
}

std::size_t read_plain_srecord(std::string_view text, SRecord& r) {
    if (text.size() < 4 || text[0] != 'S') return 0;
    const int type = text[1] - '0';
    if (type != 0 && type != 1 && type != 2 && type != 8 && type != 9) return 0;
    const char* p = text.data();
    const int ll = plain2(p + 2);
    const int head = head_bytes(type);
    const auto fields_end = static_cast<std::size_t>(4 + 2 * ll);
    // Also refuses ll = -1.
    if (ll < head || text.size() <= fields_end) return 0;
    if (text[fields_end] != '\n' && text[fields_end] != '\r') return 0;

    const int page = has_page(type) ? plain2(p + 4) : 0;
    const int address = plain4(p + (has_page(type) ? 6 : 4));
    const int check = plain2(p + 2 + 2 * ll);
    if ((page | address | check) < 0) return 0;
    // The count byte takes the two characters that `head` gives the checksum, so data start at p +
    // 10 for S2 and S8 and at p + 8 otherwise.
    r.digits = p + 2 + 2 * head;
    if (!hexcodec::check(r.digits, static_cast<std::size_t>(ll - head), r.data_sum)) return 0;
    finish(r, type, ll, page, address, check);
    return fields_end;
}
