#include "engine/run.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/abort.h"
#include "engine/destination_path.h"
#include "engine/line_reader.h"
#include "engine/log.h"
#include "engine/native_path.h"
#include "engine/output_file.h"
#include "engine/srecord.h"

std::string m_fname;
std::string h_fname;

namespace {

ConvertOutcome* current = nullptr;
std::FILE* fps = nullptr;
std::FILE* fph = nullptr;
LineReader& reader() {
    static LineReader r(kMaxRecordChars);
    return r;
}
OutputFile& output() {
    static OutputFile o;
    return o;
}
HexSink& sink() {
    static HexSink s;
    return s;
}

// A failed run leaves no destination: an older one goes too, but never a device, FIFO or
// folder. Through a link it removes the file the link names; the link stays.
void delete_destination() {
    std::error_code ec;
    const std::filesystem::path written = native_path(follow_links(h_fname));
    if (std::filesystem::is_regular_file(written, ec)) std::filesystem::remove(written, ec);
}

void close_source() {
    if (fps != nullptr) std::fclose(fps);
    fps = nullptr;
}

// Returns false when the close failed; the stream counts as closed either way.
bool close_destination() {
    if (fph == nullptr) return true;
    const bool ok = std::fclose(fph) == 0;
    fph = nullptr;
    return ok;
}

}  // namespace

HexSink& destination() {
    return sink();
}

ConvertOutcome& run_outcome() {
    return *current;
}

void read_lines(ConversionMode& mode) {
    LineReader& in = reader();
    std::int32_t& count = current->lines;
    std::string_view line;
    while (in.next(line)) {
        if (line.empty() || line[0] != 'S') {
            ++count;
            error(kErrFormat, m_fname);
        }
        const char type = line.size() > 1 ? line[1] : '\0';
        switch (type) {
            case '0':
            case '1':
            case '2':
            case '8':
            case '9':
                ++count;
                mode.scodeanal(type - '0', line);
                break;
            case '\0':  // a lone "S"
                ++count;
                error(kErrFormat, m_fname);
            default:
                mode.unsupported(type);
        }
    }
    if (in.failed()) error(kErrRead, m_fname);
}

ConvertOutcome run_conversion(const ConvertJob& job, ConversionMode& mode) {
    ConvertOutcome outcome;
    current = &outcome;
    mode.start();
    log_text(mode.banner());
    m_fname = job.source;
    h_fname = job.destination.value_or(std::string());
    if (job.collect_image) outcome.image.emplace();
    try {
        // Binary on every platform: no end-of-file at a Ctrl+Z byte, line ends as written.
        fps = std::fopen(m_fname.c_str(), "rb");
#ifdef _WIN32
        // Windows does not open a folder as a file; elsewhere reading it fails (304).
        std::error_code ec;
        if (fps == nullptr && std::filesystem::is_directory(native_path(m_fname), ec)) {
            outcome.lines_counted = true;
            error(kErrRead, m_fname);
        }
#endif
        if (fps == nullptr) error(kErrNotFound, m_fname);
        if (job.destination) {
            fph = output().open(h_fname);
            if (fph == nullptr) error(kErrOpen, h_fname);
            std::setvbuf(fph, nullptr, _IONBF, 0);
        }
        // Both streams move whole blocks of our own.
        std::setvbuf(fps, nullptr, _IONBF, 0);
        reader().attach(fps);
        sink().attach(fph, h_fname, outcome.image ? &*outcome.image : nullptr);

        outcome.lines_counted = true;
        mode.lines();
        sink().flush();

        const bool source_closed = std::fclose(fps) == 0;
        fps = nullptr;
        if (!source_closed) error(kErrClose, m_fname);
        if (!close_destination()) error(kErrClose, h_fname);
        if (job.destination && !output().commit()) error(kErrWrite, h_fname);
        log_text("OBJECT CONVERTER COMPLETED\n");
    } catch (const RunAborted& aborted) {
        sink().discard();
        close_destination();
        if (job.destination) output().discard();
        if (aborted.level == 2 && job.destination) delete_destination();
        close_source();
        outcome.image.reset();
    }
    sink().attach(nullptr, {});
    current = nullptr;
    return outcome;
}

ConvertOutcome convert(const ConvertJob& job) {
    return run_conversion(job, job.mode == ConvertMode::bit16 ? mode16() : mode8());
}
