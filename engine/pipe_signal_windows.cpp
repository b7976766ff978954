/*
 * Windows variant: the callback is simply called, with no signal handling.
 */
#include "engine/pipe_signal.h"

namespace talvane {

void with_pipe_signal_held(const std::function<void()>& run) {
    run();
}

}  // namespace talvane
