#include "engine/modes/record_out.h"

#include <cstddef>
#include <cstdint>

#include "engine/hex/hex_codec.h"

void fill_image(RomImage& image, const DataRecord& r) {
    std::uint8_t bytes[255] = {};
    unsigned ignored;
    const auto n = static_cast<std::size_t>(r.length);
    hexcodec::decode(r.digits, n, bytes, ignored);
    // A record split at its page end goes on at 0000 of the next page: the same bytes in a row.
    const std::uint32_t at = r.page * kPageEnd + r.address;
    if (!r.swapped) {
        image.place(at, bytes, n);
        return;
    }
    image.place_swapped(at, bytes, n / 2);
    if (n % 2 != 0) {
        image.place_byte(at + static_cast<std::uint32_t>(n) - 1, 0);
        image.place_byte(at + static_cast<std::uint32_t>(n), bytes[n - 1]);
    }
}
