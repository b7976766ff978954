/*
 * Each region is cut from an anonymous mapping of two large pages, trimmed to the one large page
 * aligned on its own size inside it, so every region spans exactly kLargePage whatever size was
 * asked, and release needs no size.
 */
#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "engine/image/rom_region.h"

namespace talvane {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

// Aligned to a large page and marked for one, so that a full image costs one fault.
std::uint8_t* zeroed_region(std::size_t size) {
    if (size > kLargePage) throw std::bad_alloc();
    void* p =
        mmap(nullptr, kLargePage * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    auto* base = static_cast<std::uint8_t*>(p);
    // Example: base 0x7F0000201000 gives misfit 0x1000, so aligned is base + 0x1FF000 and the
    // 0x1FF000 bytes before it are unmapped.
    const auto misfit = reinterpret_cast<std::uintptr_t>(base) % kLargePage;
    std::uint8_t* aligned = misfit == 0 ? base : base + (kLargePage - misfit);
    if (aligned != base) munmap(base, static_cast<std::size_t>(aligned - base));
    // Unmaps what lies past the aligned page; when base was already aligned this is the whole
    // second page.
    munmap(aligned + kLargePage,
           static_cast<std::size_t>(base + 2 * kLargePage - aligned) - kLargePage);
#ifdef MADV_HUGEPAGE
    madvise(aligned, kLargePage, MADV_HUGEPAGE);
#endif
    return aligned;
}

void release_region(std::uint8_t* region, std::size_t) {
    // The size is not needed: every region zeroed_region() makes spans kLargePage.
    munmap(region, kLargePage);
}

}  // namespace talvane
