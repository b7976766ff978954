#include "engine/run.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/abort.h"
#include "engine/destination_path.h"
#include "engine/job.h"
#include "engine/line_reader.h"
#include "engine/log.h"
#include "engine/native_path.h"
#include "engine/output_file.h"
#include "engine/srecord.h"

std::string m_fname;
std::string h_fname;

namespace {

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

void read_lines(ConversionMode& mode) {
    LineReader& in = reader();
    std::string_view line;
    while (in.next(line)) {
        if (line.empty() || line[0] != 'S') {
            ++g_m_nLineCount;
            error(kErrFormat, m_fname);
        }
        const char type = line.size() > 1 ? line[1] : '\0';
        switch (type) {
            case '0':
            case '1':
            case '2':
            case '8':
            case '9':
                ++g_m_nLineCount;
                mode.scodeanal(type - '0', line);
                break;
            case '\0':  // a lone "S"
                ++g_m_nLineCount;
                error(kErrFormat, m_fname);
            default:
                mode.unsupported(type);
        }
    }
    if (in.failed()) error(kErrRead, m_fname);
}

void run_conversion(const char* banner, ConversionMode& mode) {
    mode.start();
    log_text(banner);
    cmesage.clear();
    m_fname = sfilename;
    h_fname = dfilename;
    try {
        // Binary on every platform: no end-of-file at a Ctrl+Z byte, line ends as written.
        fps = std::fopen(m_fname.c_str(), "rb");
#ifdef _WIN32
        // Windows does not open a folder as a file; elsewhere reading it fails (304).
        std::error_code ec;
        if (fps == nullptr && std::filesystem::is_directory(native_path(m_fname), ec)) {
            g_m_nLineCount = 0;
            error(kErrRead, m_fname);
        }
#endif
        if (fps == nullptr) error(kErrNotFound, m_fname);
        fph = output().open(h_fname);
        if (fph == nullptr) error(kErrOpen, h_fname);
        // Both streams move whole blocks of our own.
        std::setvbuf(fps, nullptr, _IONBF, 0);
        std::setvbuf(fph, nullptr, _IONBF, 0);
        reader().attach(fps);
        sink().attach(fph, h_fname);

        g_m_nLineCount = 0;
        mode.lines();
        sink().flush();

        const bool source_closed = std::fclose(fps) == 0;
        fps = nullptr;
        if (!source_closed) error(kErrClose, m_fname);
        if (!close_destination()) error(kErrClose, h_fname);
        if (!output().commit()) error(kErrWrite, h_fname);
        log_text("OBJECT CONVERTER COMPLETED\n");
    } catch (const RunAborted& aborted) {
        sink().discard();
        close_destination();
        output().discard();
        if (aborted.level == 2) delete_destination();
        close_source();
    }
}
