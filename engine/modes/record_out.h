#pragma once
// Where a mode's records go: the Intel HEX writer and, while the run collects one, the image,
// filled beside the writer from the same records.

#include <cstdint>

#include "engine/hex/digit_pass.h"
#include "engine/hex/hex_codec.h"
#include "engine/ihex/ihex_writer.h"
#include "engine/image/rom_image.h"
#include "engine/run.h"
#include "engine/srec/record_run.h"

namespace talvane {

class RecordOut {
  public:
    explicit RecordOut(RunContext& run)
        : hex(run.writer), image_(run.outcome.image ? &*run.outcome.image : nullptr) {}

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
    // Marks filled what a record run that wrote its lines from `from` in `page` put into the
    // image.
    void took_lines(const char* from, const RunTaken& taken, std::uint32_t page) {
        if (image_ == nullptr) return;
        if (taken.spread)
            mark_lines(from, taken.out, page);
        else
            image_->mark(page * kPageEnd + taken.first, taken.end - taken.first);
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
    // Marks filled the addresses of the data lines from `from` to `to` in `page`.
    void mark_lines(const char* from, const char* to, std::uint32_t page);

    RomImage* image_;
};

}  // namespace talvane
