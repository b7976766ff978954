#pragma once
// Where a mode's records go: the Intel HEX writer and, while the run collects one, the image,
// filled beside the writer from the same records.

#include <cstdint>

#include "engine/ihex/ihex_writer.h"
#include "engine/image/rom_image.h"
#include "engine/run.h"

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
        if (image_ != nullptr) fill_image(r);
        hex.copied_line(line, count, r.address, r.sum);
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

    RomImage* image_;
    std::uint8_t bytes_[255];  // the record's bytes, decoded
};
