// The process-wide job: a thin layer over convert().

#include "talvane/job.h"

#include "talvane/convert.h"

std::string sfilename;
std::string dfilename;
std::string cmesage;
std::int32_t g_m_nLineCount = 0;

namespace talvane {

std::uint16_t g_record_types = 0;

namespace {

// Off until mavo_keep_image(true); each run reads it when it starts.
bool keep_image = false;
std::shared_ptr<const RomImage> last_image;

// Message and image are cleared first, so a failed run leaves an empty message only on success and
// a null image; g_m_nLineCount keeps the previous run's count when this one ended before its line
// loop.
void run_job(ConvertMode mode) {
    cmesage.clear();
    last_image.reset();
    // A person waits for one file: it is synced whether new or replaced.
    ConvertOutcome outcome = convert({.source = sfilename,
                                      .destination = dfilename,
                                      .mode = mode,
                                      .collect_image = keep_image,
                                      .log = stdout,
                                      .sync = true});
    cmesage = outcome.message;
    if (outcome.lines_counted) g_m_nLineCount = outcome.lines;
    g_record_types = outcome.record_types;
    // The image moves into a shared pointer, so a caller of mavo_image() keeps it even after the
    // next run resets last_image.
    if (outcome.image) last_image = std::make_shared<const RomImage>(std::move(*outcome.image));
}

}  // namespace

void mavo_keep_image(bool keep) {
    keep_image = keep;
}

std::shared_ptr<const RomImage> mavo_image() {
    return last_image;
}

}  // namespace talvane

void mavo_mainrom() {
    talvane::run_job(talvane::ConvertMode::bit8);
}

void mavo_mainromEX() {
    talvane::run_job(talvane::ConvertMode::bit16);
}
