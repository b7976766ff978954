/*
 * Plain zeroed heap memory of exactly the size asked, with no size limit or alignment, given back
 * with free().
 */
#include <cstdlib>
#include <new>

#include "engine/image/rom_region.h"

namespace talvane {

std::uint8_t* zeroed_region(std::size_t size) {
    auto* p = static_cast<std::uint8_t*>(std::calloc(size, 1));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void release_region(std::uint8_t* region, std::size_t) {
    std::free(region);
}

}  // namespace talvane
