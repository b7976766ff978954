#pragma once
// The zeroed memory a ROM image keeps its bytes and bit maps in.

#include <cstddef>
#include <cstdint>

namespace talvane {

// Zeroed memory of `size` bytes, at most 2 MiB; throws std::bad_alloc when there is none.
std::uint8_t* zeroed_region(std::size_t size);
// Gives back what zeroed_region() returned.
void release_region(std::uint8_t* region, std::size_t size);

}  // namespace talvane
