#pragma once
// A 16-bit device's bytes dealt into its two 8-bit ROMs: even addresses to one, odd to the
// other, with the sum of each.

#include <cstddef>
#include <cstdint>

namespace talvane::lanes {

struct Dealt {
    std::uint32_t even_sum = 0;
    std::uint32_t odd_sum = 0;
};

// Deals the 2 * pairs bytes from p: p[0], p[2]... to `even`, p[1], p[3]... to `odd`.
Dealt deal(const std::uint8_t* p, std::size_t pairs, std::uint8_t* even, std::uint8_t* odd);

// The byte-by-byte way deal() takes, for the tests; deal() may take wider steps.
Dealt deal_plain(const std::uint8_t* p, std::size_t pairs, std::uint8_t* even, std::uint8_t* odd);

}  // namespace talvane::lanes
