#include "engine/destination/destination.h"

#include <cerrno>
#include <filesystem>

#include "engine/destination/destination_path.h"
#include "engine/destination/standard_streams.h"
#include "talvane/native_path.h"

namespace talvane {

namespace dfs = destination_fs;

namespace {

constexpr int kNameAttempts = 16;

}  // namespace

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
    writing = Writing::refused;
    const std::filesystem::path native = native_path(follow_links(given));
    name = narrow_path(native.filename());
    if (name.empty() || name == "." || name == "..") return;
    const std::string parent = narrow_path(native.parent_path());
    if (!folder.open(parent.empty() ? "." : parent)) {
        error_number = errno;
        return;
    }

    // Under the folder's lock for the look alone: on Windows, looking opens the file, which
    // a run's move over it meanwhile could not take.
    const bool locked = folder.lock();
    look(locked);
    if (locked) folder.unlock();
}

void Destination::look(bool locked) {
    writing = Writing::refused;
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
        if (locked || attempt >= kNameAttempts) return;
    }
    switch (found.kind) {
        case dfs::Kind::folder:
            return;
        case dfs::Kind::other:  // a device or FIFO, opened by name when the output is
            writing = Writing::descriptor;
            return;
        case dfs::Kind::regular:
            writing = found.not_replaceable ? Writing::in_place : Writing::new_file;
            return;
        case dfs::Kind::none:
            // An append-only or immutable folder takes no new name for good: nothing could
            // replace or remove what a run made there.
            writing = folder.keeps_names() ? Writing::refused : Writing::new_file;
            return;
    }
}

}  // namespace talvane
