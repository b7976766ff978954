/*
 * Blocks SIGPIPE on the calling thread around the callback, consumes any SIGPIPE the callback left
 * pending, and restores the prior mask whether the callback returns or throws.
 */
#include "engine/pipe_signal.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <ctime>

namespace talvane {

namespace {

bool pending_pipe() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

void with_pipe_signal_held(const std::function<void()>& run) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t old;
    if (pthread_sigmask(SIG_BLOCK, &pipe, &old) != 0) return run();
    const bool was_pending = pending_pipe();
    const auto restore = [&] {
        // A SIGPIPE already pending before blocking is left for the old mask; the zero timeout
        // keeps the wait from sleeping.
        if (!was_pending && pending_pipe()) {
            const timespec now{};
            while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    };
    try {
        run();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

}  // namespace talvane
