#include "engine/run.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "engine/abort.h"
#include "engine/modes/modes.h"
#include "engine/pipe_signal.h"
#include "engine/srec/srecord.h"
#include "talvane/image_report.h"
#include "talvane/native_path.h"
#include "talvane/run_streams.h"

namespace talvane {

namespace {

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

// Returns false when the close failed; the stream counts as closed either way.
bool close_stream(std::FILE*& f) {
    if (f == nullptr) return true;
    const bool ok = std::fclose(f) == 0;
    f = nullptr;
    return ok;
}

// The run's middle, the source open: the destination opened, the mode's line loop, close. Errors
// unwind as RunAborted.
void convert_files(RunContext& run, const ConversionMode& mode, const ConvertJob& job) {
    ConvertOutcome& outcome = run.outcome;
    if (job.rom_size != 0 && !valid_rom_size(job.rom_size))
        error(ErrCode::rom_size_invalid, std::to_string(job.rom_size));
#ifdef _WIN32
    // Windows does not open a folder as a file; elsewhere reading it fails (304).
    std::error_code ec;
    if (run.fps == nullptr && std::filesystem::is_directory(native_path(run.m_fname), ec)) {
        outcome.lines_counted = true;
        outcome.error_number = EISDIR;
        error(ErrCode::read, run.m_fname);
    }
#endif
    if (run.fps == nullptr) error(ErrCode::not_found, run.m_fname);
    if (job.destination) {
        // Made before any conversion work; never the open source, however it is named.
        const OutputFile::Opened opened = run.output.open(run.fps);
        run.fph = opened.stream;
        if (opened.refused == OutputFile::Refused::is_source) error(ErrCode::same_file, {});
        // Never the user's S-records: the arguments were given the wrong way round.
        if (opened.refused == OutputFile::Refused::s_record) error(ErrCode::swapped, {});
        // The destination, or the staging file of an in-place run, named.
        if (run.fph == nullptr) {
            if (opened.error_number == ENOMEM) error(ErrCode::memory, {});
            outcome.error_number = opened.error_number;
            error(ErrCode::open, run.output.written_name());
        }
        std::setvbuf(run.fph, nullptr, _IONBF, 0);
    }
    // Both streams move whole blocks of our own.
    std::setvbuf(run.fps, nullptr, _IONBF, 0);
    run.reader.attach(run.fps);
    // Named as what the stream writes: a fault writing an in-place run's staging file names it.
    run.writer.attach(run.fph, job.destination ? run.output.written_name() : run.h_fname);
    // Through a descriptor, the file is cut back on failure: never so far as to keep an end
    // record.
    if (run.output.through_descriptor())
        run.writer.before_end([&output = run.output] { output.ending(); });

    if (outcome.image) run.writer.watch(&run.image_fill.emplace(*outcome.image));

    outcome.lines_counted = true;
    RecordPath path{.in = run.reader,
                    .out = run.writer,
                    .source = run.m_fname,
                    .lines = outcome.lines,
                    .record_types = outcome.record_types,
                    .line_start = outcome.line_start,
                    .error_number = outcome.error_number};
    mode.lines(path);
    run.writer.flush();
    if (outcome.image) {
        if (const auto too_small = rom_size_detail(*outcome.image, job.rom_size))
            error(ErrCode::rom_size, *too_small);
    }

    if (!close_stream(run.fps)) error(ErrCode::close, run.m_fname);
    if (!close_stream(run.fph)) error(ErrCode::close, run.output.written_name());
    if (job.destination && !run.output.commit()) error(ErrCode::write, run.h_fname);
    if (job.destination && !run.output.unlocked().empty()) log_text(run.log, run.output.unlocked());
}

}  // namespace

RunContext::RunContext(const ConvertJob& job)
    : m_fname(job.source),
      h_fname(job.destination.value_or(std::string())),
      reader(kMaxRecordChars),
      output(destination, job.run_signals, job.sync) {}

RunContext::~RunContext() {
    close_stream(fph);
    close_stream(fps);
}

namespace {

ConvertOutcome run_job(const ConvertJob& job) {
    RunContext run(job);
    const ConversionMode& mode = job.mode == ConvertMode::bit16 ? kMode16 : kMode8;
    // Binary on every platform: no end-of-file at a Ctrl+Z byte, line ends as written. Opened
    // before anything is logged: a standard stream that is the source is never written.
    run.fps = open_source(run.m_fname);
    if (run.fps == nullptr) run.outcome.error_number = errno;
    run.destination.resolve(job.destination, run.fps);
    if (run.destination.streams.source.any()) {
        close_stream(run.fps);
        run.outcome.code = ErrCode::same_file;
        run.outcome.level = table_entry(ErrCode::same_file).level;
        run.outcome.message = table_text(ErrCode::same_file, {});
        return std::move(run.outcome);
    }
    run.log = text_stream(job.log, run.destination.streams);
    log_text(run.log, mode.banner);
    // A ROM size is checked against the image: kept for the run, handed back when asked for.
    if (job.collect_image || job.rom_size != 0) run.outcome.image.emplace();
    try {
        try {
            convert_files(run, mode, job);
        } catch (const std::bad_alloc&) {
            error(ErrCode::memory, {});
        }
        log_text(run.log, "OBJECT CONVERTER COMPLETED\n");
    } catch (RunAborted& aborted) {
        log_text(run.log, aborted.message);
        log_text(run.log, "\n\nOBJECT CONVERTER ABORT\n");
        ConvertOutcome& outcome = run.outcome;
        outcome.code = aborted.code;
        outcome.level = aborted.level;
        outcome.message = std::move(aborted.message);
        outcome.detail = std::move(aborted.detail);
        run.writer.discard();
        close_stream(run.fph);
        if (job.destination) {
            // A fault of the staging file is not the destination's: it stays as it was.
            const bool staging_fault =
                run.output.writes_staging() &&
                (outcome.code == ErrCode::write || outcome.code == ErrCode::close);
            run.output.fail(outcome.level == Level::stop_and_delete && !staging_fault);
            log_text(run.log, run.output.kept());
        }
        close_stream(run.fps);
        // A run that failed only on the ROM's size keeps the image its caller reports.
        if (outcome.code != ErrCode::rom_size) outcome.image.reset();
    }
    if (!job.collect_image) run.outcome.image.reset();
    return std::move(run.outcome);
}

}  // namespace

ConvertOutcome convert(const ConvertJob& job) {
    ConvertOutcome outcome;
    try {
        with_pipe_signal_held([&] { outcome = run_job(job); });
    } catch (...) {
        // Out of memory where the run could not report it (or a fault of the library): what
        // the run held is closed by now, and the destination is as it was.
        outcome = ConvertOutcome{};
        outcome.code = ErrCode::memory;
        outcome.level = table_entry(ErrCode::memory).level;
        try {
            outcome.message = table_message(table_entry(ErrCode::memory), Wording::bit16);
        } catch (...) {
            // Even that would not fit: the code says it.
        }
    }
    return outcome;
}

}  // namespace talvane
