#pragma once
// The converter's log on standard output.

#include <string_view>

// Writes a log text as it stands, never as a format. A log nobody reads is dropped.
void log_text(std::string_view text);
