#pragma once
// The signals a run holds while a step of its outcome is taken, and what a signal handler
// needs to leave the destination as it was.

#include <atomic>
#include <cstdint>

namespace talvane {

namespace destination_fs {
class Folder;
}

// Holds back the signals that end the process (POSIX: every catchable one whose default ends
// it; Windows, the console's events) while in scope; nests. On Windows it waits for a step of
// the destination in progress and keeps the next one from starting.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};
// The signals SignalsHeld holds (POSIX; none on Windows): those a program that ends on
// signals catches. Ends with 0.
const int* ending_signals();

// What a signal handler needs of a run. A program that ends on signals owns one (of static
// storage), names it in each job (ConvertJob::run_signals), one run at a time, and calls
// abandon() from its handler, the signals held. Runs that name none leave it to no one.
class RunSignals {
  public:
    // While the run's outcome is open, removes its named new file and returns true: the signal
    // is to end the process, the destination as it was. Once the outcome is settled, returns
    // false: the signal is to be let go, so that the exit status tells the outcome.
    bool abandon() const noexcept;

  private:
    friend class OutputFile;
    // Changed only with the signals held: a handler sees a step's state before or after it.
    std::atomic<const destination_fs::Folder*> folder_{nullptr};
    std::atomic<const char*> name_{nullptr};
    std::atomic<bool> settled_{false};
    // Written through a descriptor: cut at the end of what was written, past `cut_from_`,
    // and once the end record is on its way no further than `cut_to_`, the data's end.
    std::atomic<int> cut_fd_{-1};
    std::atomic<std::int64_t> cut_from_{-1};
    std::atomic<std::int64_t> cut_to_{-1};
};

}  // namespace talvane
