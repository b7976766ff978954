#include "engine/front_end.h"

void log_text(std::FILE* log, std::string_view text) {
    if (log == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), log);
    std::fflush(log);
}

std::FILE* text_stream(std::FILE* first, const ConvertJob& job, const StandardStreams& source) {
    if (first != stdout && first != stderr) return first;
    std::FILE* const other = first == stdout ? stderr : stdout;
    return text_stream(first, other,
                       job.destination ? destination_streams(*job.destination) : StandardStreams{},
                       source);
}

std::FILE* log_stream(const ConvertJob& job, const StandardStreams& source) {
    return text_stream(job.log, job, source);
}
