#pragma once
// The abort procedure: how an error ends a run.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/error_table.h"

// Thrown by xabort and caught by the run skeleton alone, which keeps the message as the run's,
// closes the streams and, at level 2, deletes the destination.
struct RunAborted {
    std::int32_t level;
    std::string message;
};

// Logs the message and unwinds to the run skeleton.
[[noreturn]] void xabort(std::int32_t level, std::string_view message);

// Table message followed by "(detail)", at the table's level.
[[noreturn]] void error(int index, std::string_view detail);
