#include "engine/front_end.h"

void log_text(std::FILE* log, std::string_view text) {
    if (log == nullptr) return;
    std::fwrite(text.data(), 1, text.size(), log);
    std::fflush(log);
}

std::FILE* log_stream(const ConvertJob& job, const StandardStreams& source) {
    if (job.log != stdout && job.log != stderr) return job.log;
    std::FILE* const other = job.log == stdout ? stderr : stdout;
    return text_stream(job.log, other,
                       job.destination ? destination_streams(*job.destination) : StandardStreams{},
                       source);
}
