#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "console.h"
#include "talvane/front_end.h"

using talvane::ending_signals;
using talvane::RunSignals;

namespace {

// The run the handler undoes; set before any signal is caught.
std::atomic<const RunSignals*> run_signals{nullptr};

// Undoes the unfinished destination, then ends as the signal would have. Once the outcome
// is settled the signal is let go, so that the exit status tells the outcome.
extern "C" void on_signal(int sig) {
    const RunSignals* signals = run_signals.load();
    if (signals != nullptr && !signals->abandon()) return;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// A signal ignored when the program started (nohup, a background job) stays ignored: each is
// caught and, where it was ignored, let go again, all while held, so that none is caught
// meanwhile (one that comes is then dropped, as an ignored one is).
void catch_signals() {
    struct sigaction caught {};
    caught.sa_handler = on_signal;
    sigemptyset(&caught.sa_mask);
    // Every signal the run holds is held while one is handled: one outcome, one exit.
    for (const int* held = ending_signals(); *held != 0; ++held) sigaddset(&caught.sa_mask, *held);
    caught.sa_flags = SA_RESTART;
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &caught.sa_mask, &before);
    for (const int* sig = ending_signals(); *sig != 0; ++sig) {
        struct sigaction was {};
        if (::sigaction(*sig, &caught, &was) == 0 && was.sa_handler == SIG_IGN)
            ::sigaction(*sig, &was, nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

void open_closed_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF &&
            ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) {
            std::_Exit(127);
        }
    }
}

void use_utf8_console() {}

void restore_console() {}

// A write XFSZ or PIPE would end fails instead (305), and a log nobody reads is dropped.
void handle_signals(const RunSignals& signals) {
    run_signals.store(&signals);
    catch_signals();
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}
