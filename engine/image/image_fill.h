#pragma once
// Fills a ROM image with the data lines an Intel HEX writer puts out, as it puts them out.

#include <cstdint>

#include "engine/hex/digit_pass.h"
#include "engine/ihex/ihex_writer.h"
#include "engine/image/rom_image.h"

namespace talvane {

class ImageFill final : public LineWatcher {
  public:
    explicit ImageFill(RomImage& image) : image_(image) {}

    void data(std::uint32_t at, const char* digits, unsigned count) override {
        decode_(digits, count, image_.values(at));
        // Lines that follow on are marked filled together.
        if (at != end_) {
            image_.mark(first_, end_ - first_);
            first_ = at;
        }
        end_ = at + count;
    }
    void end_of_file() override { image_.note_end_record(); }
    void sent() override {
        image_.mark(first_, end_ - first_);
        first_ = end_ = 0;
    }

  private:
    RomImage& image_;
    std::uint32_t first_ = 0;  // the lines' bytes from first_ up to end_ are still to mark
    std::uint32_t end_ = 0;
    hexcodec::UpperDecode decode_ = hexcodec::upper_decode();
};

}  // namespace talvane
