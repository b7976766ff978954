#pragma once
// A write to a pipe whose reader has gone raises SIGPIPE, whose default action ends the
// process: in a program that embeds the engine, the whole program. While `run` runs, the
// calling thread blocks SIGPIPE, so that such a write fails with EPIPE instead (a 305, or a
// log line dropped); a SIGPIPE that the run raised is taken back before the thread's signal
// mask is restored, one pending before is left pending. Windows has no SIGPIPE: `run` is
// just called.

#include <functional>

namespace talvane {

void with_pipe_signal_held(const std::function<void()>& run);

}  // namespace talvane
