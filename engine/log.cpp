#include "engine/log.h"

#include <cstdio>

namespace {
bool to_standard_error = false;
}  // namespace

void log_text(std::string_view text) {
    std::FILE* log = to_standard_error ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), log);
    std::fflush(log);
}

void log_to_standard_error(bool on) {
    to_standard_error = on;
}
