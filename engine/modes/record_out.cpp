#include "engine/modes/record_out.h"

#include <cstddef>
#include <cstdint>

#include "engine/hex/hex_codec.h"
#include "engine/hex/hex_field.h"

namespace talvane {

void RecordOut::fill_image(const DataRecord& r) {
    unsigned ignored;
    const auto n = static_cast<std::size_t>(r.length);
    // A record split at its page end goes on at 0000 of the next page: the same bytes in a row.
    const std::uint32_t at = r.page * kPageEnd + r.address;
    if (!r.swapped) {
        hexcodec::decode(r.digits, n, image_->fill(at, n), ignored);
        return;
    }
    // An odd last byte goes after a 00 pad.
    const std::size_t odd = n % 2;
    std::uint8_t* const b = image_->fill(at, n + odd);
    hexcodec::decode(r.digits, n, b, ignored);
    for (std::size_t k = 0; k + 1 < n; k += 2) {
        const std::uint8_t first = b[k];
        b[k] = b[k + 1];
        b[k + 1] = first;
    }
    if (odd != 0) {
        b[n] = b[n - 1];
        b[n - 1] = 0;
    }
}

void RecordOut::mark_lines(const char* from, const char* to, std::uint32_t page) {
    RomImage& image = *image_;
    // Lines that follow on in the image are marked filled together.
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    // ":", count, address, type, the data, checksum and line end.
    while (from < to) {
        const auto count = static_cast<unsigned>(hexfield::parse2(from + 1));
        const std::uint32_t at =
            page * kPageEnd + static_cast<std::uint32_t>(hexfield::parse4(from + 3));
        if (at != end) {
            image.mark(first, end - first);
            first = at;
        }
        end = at + count;
        from += 9 + 2 * count + 2 + sizeof kLineEnd - 1;
    }
    image.mark(first, end - first);
}

}  // namespace talvane
