#include "engine/run.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/abort.h"
#include "engine/job.h"
#include "engine/line_reader.h"
#include "engine/log.h"
#include "engine/native_path.h"
#include "engine/output_file.h"
#include "engine/same_file.h"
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

// "-" is standard input, taken through a descriptor of its own so that closing it leaves
// standard input open.
std::FILE* open_source(const std::string& path) {
    if (path != "-") return std::fopen(path.c_str(), "rb");
#ifdef _WIN32
    const int fd = _dup(0);
    if (fd >= 0) _setmode(fd, _O_BINARY);
    std::FILE* f = fd < 0 ? nullptr : _fdopen(fd, "rb");
    if (f == nullptr && fd >= 0) _close(fd);
#else
    const int fd = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (f == nullptr && fd >= 0) ::close(fd);
#endif
    return f;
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
    // Standard output holds the records alone when it is the destination.
    log_to_standard_error(names_standard_output(dfilename));
    log_text(banner);
    cmesage.clear();
    m_fname = sfilename;
    h_fname = dfilename;
    try {
        // Binary on every platform: no end-of-file at a Ctrl+Z byte, line ends as written.
        fps = open_source(m_fname);
#ifdef _WIN32
        // Windows does not open a folder as a file; elsewhere reading it fails (304).
        std::error_code ec;
        if (fps == nullptr && std::filesystem::is_directory(native_path(m_fname), ec)) {
            g_m_nLineCount = 0;
            error(kErrRead, m_fname);
        }
#endif
        if (fps == nullptr) error(kErrNotFound, m_fname);
        // Made before any conversion work; never the open source, however it is named.
        fph = output().open(h_fname, fps);
        if (output().is_source()) xabort(1, kSameFileMessage);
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
        output().fail(aborted.level == 2);
        close_source();
    }
}
