#pragma once
// The memory a programmer sees after loading the Intel HEX a run wrote: 1 MiB, every
// address blank (FF) until a data record fills it; a later record overwrites an earlier one.
// Which addresses are filled is kept in bits, beside the bytes, which are read only where
// filled (blank needs no filling); all of it in one region of zeroed memory that the system
// may map as one large page (page faults are what an image costs most).

#include <cstddef>
#include <cstdint>
#include <memory>

namespace talvane {

class RomImage {
  public:
    static constexpr std::uint32_t kSize = 0x100000;
    static constexpr std::uint8_t kBlank = 0xFF;

    RomImage();

    // Fills n bytes from `at`; at + n must not pass kSize.
    void place(std::uint32_t at, const std::uint8_t* data, std::size_t n);
    void place_byte(std::uint32_t at, std::uint8_t value);
    // Marks n bytes from `at` filled and returns where their values go; at + n must not pass
    // kSize.
    std::uint8_t* fill(std::uint32_t at, std::size_t n) {
        mark(at, n);
        return bytes_ + at;
    }
    // Where the values of the bytes from `at` go, to be marked filled with mark().
    std::uint8_t* values(std::uint32_t at) { return bytes_ + at; }
    // Marks n bytes from `at` filled; at + n must not pass kSize.
    void mark(std::uint32_t at, std::size_t n);

    std::uint8_t byte(std::uint32_t at) const { return filled(at) ? bytes_[at] : kBlank; }
    // The bytes of the image, of which only the filled ones are meaningful.
    const std::uint8_t* data() const { return bytes_; }
    // The n bytes from `at`, blank ones FF.
    void copy(std::uint32_t at, std::size_t n, std::uint8_t* out) const;
    bool filled(std::uint32_t at) const { return (written_[at / 64] >> (at % 64) & 1) != 0; }
    // Addresses written more than once.
    std::uint64_t overlaps() const { return overlaps_; }
    // The first address from `at` whose fill state is `filled`, or kSize.
    std::uint32_t find(std::uint32_t at, bool filled) const;

    // Whether the output ended with an end-of-file record (the source's S8 or S9).
    void note_end_record() { end_record_ = true; }
    bool has_end_record() const { return end_record_; }

  private:
    // Marks the bits of `mask` in the word filled, counting those filled before.
    void mark_word(std::uint32_t word, std::uint64_t mask);

    struct Release {
        void operator()(std::uint8_t* region) const;
    };
    std::unique_ptr<std::uint8_t, Release> region_;
    std::uint8_t* bytes_;
    std::uint64_t* written_;  // a bit per address: filled
    std::uint64_t* again_;    // a bit per address: filled twice
    std::uint64_t overlaps_ = 0;
    bool end_record_ = false;
};

}  // namespace talvane
