#pragma once
// The converter's log: standard output, or standard error while standard output is the
// destination.

#include <string_view>

// Writes a log text as it stands, never as a format. A log nobody reads is dropped.
void log_text(std::string_view text);

void log_to_standard_error(bool on);
