#include "engine/pipe_signal.h"

void with_pipe_signal_held(const std::function<void()>& run) {
    run();
}
