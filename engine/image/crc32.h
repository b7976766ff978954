#pragma once
// CRC-32 as zlib and gzip give it (reflected, polynomial 04C11DB7), folded 64 or 256 bytes at
// a time with carry-less multiplies where the processor has them, zlib's own code elsewhere.

#include <cstddef>
#include <cstdint>

namespace talvane::crc {

// The CRC-32 of `crc`'s bytes followed by n bytes from p; 0 starts a new one.
std::uint32_t update(std::uint32_t crc, const std::uint8_t* p, std::size_t n);

// The ways update() takes, for the tests: zlib's, and the folding ones, 16 and 64 bytes
// wide, each nullptr when this build or processor has none.
std::uint32_t update_plain(std::uint32_t crc, const std::uint8_t* p, std::size_t n);
using Update = std::uint32_t (*)(std::uint32_t crc, const std::uint8_t* p, std::size_t n);
Update folding();
Update folding_wide();

// The CRC-32s of the even bytes and of the odd bytes of the 2 * pairs bytes from p, going on
// from `even` and `odd`, and the sums of those bytes added to `even_sum` and `odd_sum`, in
// one pass; `pairs` a multiple of 128. nullptr when this build or processor has no such way.
using UpdatePairs = void (*)(std::uint32_t& even, std::uint32_t& odd, std::uint32_t& even_sum,
                             std::uint32_t& odd_sum, const std::uint8_t* p, std::size_t pairs);
UpdatePairs pairs_folding_wide();

}  // namespace talvane::crc
