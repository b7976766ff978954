#include "engine/destination/file_system.h"
#include "engine/front_end.h"

namespace dfs = destination_fs;

namespace {

constexpr int kOutput = 1;
constexpr int kError = 2;

bool taken(std::FILE* stream, const StandardStreams& streams) {
    return stream == stdout ? streams.output : streams.error;
}

}  // namespace

StandardStreams destination_streams(const std::string& path) {
    const int fd = dfs::held_descriptor(path);
    if (fd < 0) return {};
    return {dfs::shares_file(fd, kOutput), dfs::shares_file(fd, kError)};
}

StandardStreams source_streams(std::FILE* source) {
    return {dfs::is_open_source(kOutput, source), dfs::is_open_source(kError, source)};
}

StandardStreams source_streams(const std::string& path) {
    if (path == "-") return source_streams(stdin);
    // By its name: opening a FIFO would take it from its writer.
    dfs::FileId id;
    if (!dfs::path_id(path, id)) return {};
    const auto is_source = [&](int fd) {
        dfs::FileId open;
        return dfs::descriptor_id(fd, open) && dfs::same_id(open, id);
    };
    return {is_source(kOutput), is_source(kError)};
}

std::FILE* text_stream(std::FILE* first, std::FILE* second, const StandardStreams& destination,
                       const StandardStreams& source) {
    for (std::FILE* stream : {first, second}) {
        if (!taken(stream, destination) && !taken(stream, source)) return stream;
    }
    return nullptr;
}
