#pragma once
// The memory a programmer sees after loading the Intel HEX a run wrote: 1 MiB, every
// address blank (FF) until a data record fills it; a later record overwrites an earlier one.

#include <cstddef>
#include <cstdint>
#include <vector>

class RomImage {
  public:
    static constexpr std::uint32_t kSize = 0x100000;
    static constexpr std::uint8_t kBlank = 0xFF;

    RomImage();

    // Fills n bytes from `at`; at + n must not pass kSize.
    void place(std::uint32_t at, const std::uint8_t* data, std::size_t n);
    // Fills 2 * pairs bytes from `at`, the two bytes of each pair exchanged.
    void place_swapped(std::uint32_t at, const std::uint8_t* data, std::size_t pairs);
    void place_byte(std::uint32_t at, std::uint8_t value) { place(at, &value, 1); }

    const std::uint8_t* bytes() const { return bytes_.data(); }
    bool filled(std::uint32_t at) const { return marks_[at] != 0; }
    // Addresses written more than once.
    std::uint64_t overlaps() const { return overlaps_; }
    // Index of the first address from `at` whose fill state is `filled`, or kSize.
    std::uint32_t find(std::uint32_t at, bool filled) const;

  private:
    void mark(std::uint32_t at, std::size_t n);

    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint8_t> marks_;  // 0 blank, 1 written once, 2 written again
    std::uint64_t overlaps_ = 0;
};
