#pragma once
// Fills a ROM image with the data lines an Intel HEX writer puts out, as it puts them out.

#include <cstdint>

#include "engine/hex/digit_pass.h"
#include "engine/ihex/ihex_writer.h"
#include "talvane/rom_image.h"

namespace talvane {

class ImageFill final : public LineWatcher {
  public:
    explicit ImageFill(RomImage& image) : image_(image) {}

    void sent(LineWalk lines) override {
        // Lines that follow on are marked filled together.
        std::uint32_t first = 0;
        std::uint32_t end = 0;
        LineWalk::Line line;
        while (lines.next(line)) {
            if (line.end_of_file) {
                image_.note_end_record();
                continue;
            }
            decode_(line.digits, line.count, image_.values(line.at));
            if (line.at != end) {
                image_.mark(first, end - first);
                first = line.at;
            }
            end = line.at + line.count;
        }
        image_.mark(first, end - first);
    }

  private:
    RomImage& image_;
    hexcodec::UpperDecode decode_ = hexcodec::upper_decode();
};

}  // namespace talvane
