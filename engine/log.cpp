#include "engine/log.h"

#include <cstdio>

void log_text(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
