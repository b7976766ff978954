#pragma once
// Where a mode's records go: the Intel HEX writer and, while the run collects one, the image,
// filled beside the writer from the same records.

#include <cstdint>

#include "engine/hex/digit_pass.h"
#include "engine/hex/hex_codec.h"
#include "engine/ihex/ihex_writer.h"
#include "engine/image/rom_image.h"
#include "engine/run.h"

namespace talvane {

class RecordOut {
  public:
    explicit RecordOut(RunContext& run)
        : hex(run.writer),
          image_(run.outcome.image ? &*run.outcome.image : nullptr),
          decode_(image_ != nullptr ? hexcodec::upper_decode() : nullptr) {}

    // Writes a data record in the page in force, split at the page end; true when it split.
    bool data(const DataRecord& r) {
        if (image_ != nullptr) fill_image(r);
        return hex.data(r);
    }
    // The same for a record copied to `line` (see IhexWriter::copied_line), which does not
    // split; `count` is the line's, a swapped record's pad included.
    void copied(const DataRecord& r, char* line, unsigned count) {
        if (image_ != nullptr) fill_line(r.page * kPageEnd + r.address, line + 9, count);
        hex.copied_line(line, count, r.address, r.sum);
    }
    // Fills the image from the data lines a record run wrote from `from` to `to` in `page`.
    void took_lines(const char* from, const char* to, std::uint32_t page) {
        if (image_ != nullptr) fill_lines(from, to, page);
    }
    void end_of_file() {
        hex.end_of_file();
        if (image_ != nullptr) image_->note_end_record();
    }

    // The image being filled, or nullptr.
    const RomImage* image() const { return image_; }

    IhexWriter& hex;

  private:
    // Puts the record's bytes into the image where the record lands in its page.
    void fill_image(const DataRecord& r);
    // Puts the `count` bytes whose digits stand from `digits` (output order) at `at`.
    void fill_line(std::uint32_t at, const char* digits, unsigned count) {
        hexcodec::decode_upper(digits, count, image_->fill(at, count));
    }
    void fill_lines(const char* from, const char* to, std::uint32_t page);

    RomImage* image_;
    hexcodec::UpperDecode decode_;  // while the image is filled
};

}  // namespace talvane
