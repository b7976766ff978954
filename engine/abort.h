#pragma once
// The abort procedure: how an error ends a run.

#include <string>
#include <string_view>

#include "talvane/error_table.h"

namespace talvane {

// Thrown by xabort and caught by the run skeleton alone, which logs the message, keeps it as
// the run's outcome, closes the streams and, at level stop_and_delete, deletes the
// destination.
struct RunAborted {
    ErrCode code;
    Level level;
    std::string message;
    std::string detail;  // what the message names in parentheses
};

// The table's text for `code` in the mode's wording, followed by "(detail)" where the row
// has one.
std::string table_text(ErrCode code, std::string_view detail, Wording wording = Wording::bit16);

// Ends the run in progress with this message; it touches no state, the run's own skeleton
// reports it.
[[noreturn]] void xabort(Level level, std::string_view message, ErrCode code,
                         std::string_view detail);

// Ends the run in progress with the table's message for `code`, at the table's level.
[[noreturn]] void error(ErrCode code, std::string_view detail, Wording wording = Wording::bit16);

}  // namespace talvane
