#include "engine/destination/destination.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "talvane/native_path.h"

namespace talvane {

namespace dfs = destination_fs;
namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 16;
constexpr int kOutput = 1;
constexpr int kError = 2;

// The path with its links followed to the file they name, dangling ones too.
std::string follow_links(std::string path) {
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(native_path(path), ec); ++hops) {
        fs::path target = fs::read_symlink(native_path(path), ec);
        if (ec) break;
        // A relative target is relative to the link's folder; `/` keeps an absolute one whole.
        path = narrow_path(native_path(path).parent_path() / target);
    }
    return path;
}

// The standard streams descriptor `fd` writes (both when they are one file).
StandardStreams destination_streams(int fd) {
    return {dfs::shares_file(fd, kOutput), dfs::shares_file(fd, kError)};
}

// The standard streams that are the open `source` file.
StandardStreams source_streams(std::FILE* source) {
    return {dfs::is_open_source(kOutput, source), dfs::is_open_source(kError, source)};
}

bool taken(std::FILE* stream, const StandardStreams& streams) {
    return stream == stdout ? streams.output : streams.error;
}

}  // namespace

RunStreams run_streams(const ConvertJob& job) {
    RunStreams streams;
    // The source by its name ("-" is standard input): opening a FIFO would take it from its
    // writer.
    dfs::FileId id;
    const auto is_source = [&](int fd) {
        dfs::FileId open;
        return dfs::descriptor_id(fd, open) && dfs::same_id(open, id);
    };
    if (job.source == "-") {
        streams.source = source_streams(stdin);
    } else if (dfs::path_id(job.source, id)) {
        streams.source = {is_source(kOutput), is_source(kError)};
    }
    if (job.destination) {
        if (const int fd = dfs::held_descriptor(*job.destination); fd >= 0)
            streams.destination = destination_streams(fd);
    }
    return streams;
}

std::FILE* text_stream(std::FILE* first, const RunStreams& streams) {
    if (first != stdout && first != stderr) return first;
    for (std::FILE* stream : {first, first == stdout ? stderr : stdout}) {
        if (!taken(stream, streams.destination) && !taken(stream, streams.source)) return stream;
    }
    return nullptr;
}

void Destination::resolve(const std::optional<std::string>& path, std::FILE* source) {
    streams.source = source_streams(source);
    if (!path) return;
    given = *path;
    // A name that spells a descriptor: through it, whatever the file is. Any other name is a
    // file of the model, whatever the process holds.
    descriptor = dfs::held_descriptor(given);
    if (descriptor >= 0) {
        streams.destination = destination_streams(descriptor);
        writing = Writing::descriptor;
        return;
    }
    const fs::path native = native_path(follow_links(given));
    name = narrow_path(native.filename());
    if (name.empty() || name == "." || name == "..") return;
    const std::string parent = narrow_path(native.parent_path());
    if (!folder.open(parent.empty() ? "." : parent)) {
        error_number = errno;
        return;
    }

    // Under the folder's lock for the look alone: on Windows, looking opens the file, which
    // a run's move over it meanwhile could not take.
    const std::unique_lock lock(folder);
    look();
}

void Destination::look() {
    writing = Writing::none;
    // Under the folder's lock no run changes a name between the looks below; without it, they
    // are taken again until they agree.
    for (int attempt = 0;; ++attempt) {
        found = folder.find(name);
        // What the path names must be what its folder holds under the name (not so for a
        // descriptor of another process, or a file already deleted).
        dfs::FileId named;
        const bool named_exists = dfs::path_id(given, named);
        const bool agree = found.kind == dfs::Kind::regular
                               ? named_exists && dfs::same_id(named, found.id)
                               : !(found.kind == dfs::Kind::none && named_exists);
        if (agree) break;
        if (folder.locked() || attempt >= kNameAttempts) return;
    }
    // A device or FIFO is opened by name when the output is. An append-only or immutable
    // folder takes no new name for good: nothing could replace or remove what a run made there.
    if (found.kind == dfs::Kind::other) writing = Writing::descriptor;
    if (found.kind == dfs::Kind::regular)
        writing = found.not_replaceable ? Writing::in_place : Writing::new_file;
    if (found.kind == dfs::Kind::none && !folder.keeps_names().value_or(false))
        writing = Writing::new_file;
}

}  // namespace talvane
