#pragma once
// One chip of a 16-bit pair written to a file of its own: the even-address or the odd-address
// bytes of the ROM image, at chip address = ROM address / 2. A name ending in ".bin" gets the
// whole chip, blank bytes FF; any other name Intel HEX of the filled bytes. The file is written
// as the destination is: made before the conversion, unnamed, and put in place only whole, never
// over the source or an S-record file.

#include <cstdint>
#include <memory>
#include <string>

#include "talvane/rom_image.h"

namespace talvane {

class RunSignals;

enum class ChipLane { even, odd };

// The chip's bytes as a raw image: ".bin", any letter case.
bool is_raw_chip_name(const std::string& path);

// True when two paths name one file: one existing file (same_file()), or one path once made
// absolute and normal ("a.HEX", "./a.HEX"), for files not made yet.
bool names_one_file(const std::string& a, const std::string& b);

class ChipFile {
  public:
    // `signals`: where a signal handler finds what to undo; nullptr: nowhere.
    ChipFile(std::string path, ChipLane lane, RunSignals* run_signals = nullptr);
    ChipFile(const ChipFile&) = delete;
    ChipFile& operator=(const ChipFile&) = delete;
    ~ChipFile();

    // Makes the new file; `source`: the run's source path ("-": standard input). False with
    // why() when the file cannot be made there or is refused.
    bool open(const std::string& source);
    // The chip of a ROM of `rom_size` bytes from `image`, then the file in place. False with
    // why(); the new file is gone then.
    bool write(const RomImage& image, std::uint32_t rom_size);
    // The run failed: the new file goes, nothing else changes.
    void drop();

    const std::string& path() const { return path_; }
    ChipLane lane() const { return lane_; }
    // Why the file was refused or not written, without the name.
    const std::string& why() const { return why_; }

  private:
    struct Output;  // the destination's machinery: kept out of the front ends' headers

    bool write_raw(const RomImage& image, std::uint32_t chip_size);
    bool write_hex(const RomImage& image, std::uint32_t chip_size);

    std::string path_;
    ChipLane lane_;
    std::unique_ptr<Output> out_;
    std::string why_;
};

// The chip's bytes from chip address `at`, n of them, blank ones FF.
void chip_bytes(const RomImage& image, ChipLane lane, std::uint32_t at, std::uint32_t n,
                std::uint8_t* out);

}  // namespace talvane
