// A program that embeds the engine and leaves SIGPIPE at its default action lives on when a
// run writes to a pipe nobody reads, and finds its own signal state as it was.

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>

#include "talvane/convert.h"
#include "tests/engine/records.h"
#include "tests/engine/run_helper.h"

using talvane::convert;
using talvane::ConvertOutcome;

namespace talvane_test {
namespace {

bool pipe_pending() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

bool pipe_blocked() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

// A run whose log is a pipe without a reader.
ConvertOutcome run_into_closed_pipe(const TempDir& dir) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    close(p[0]);
    std::FILE* log = fdopen(p[1], "w");
    EXPECT_NE(log, nullptr);
    ConvertOutcome outcome =
        convert({.source = dir.source(), .destination = dir.dest(), .log = log});
    std::fclose(log);
    return outcome;
}

TEST(PipeSignal, RunIntoAPipeNobodyReadsLeavesTheProgramAndItsSignalsAsTheyWere) {
    ASSERT_NE(std::signal(SIGPIPE, SIG_DFL), SIG_ERR);
    TempDir dir;
    const std::string source = lines_text({srec(1, 0x0010, seq(16)), srec(9, 0)});
    write_file(dir.source(), source);

    const ConvertOutcome outcome = run_into_closed_pipe(dir);
    EXPECT_TRUE(outcome.succeeded()) << outcome.message;
    EXPECT_FALSE(read_file(dir.dest()).empty());
    EXPECT_FALSE(pipe_blocked());
    EXPECT_FALSE(pipe_pending());

    // A SIGPIPE the program holds pending stays its own.
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigset_t old;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipe_set, &old), 0);
    ASSERT_EQ(pthread_kill(pthread_self(), SIGPIPE), 0);
    EXPECT_TRUE(run_into_closed_pipe(dir).succeeded());
    EXPECT_TRUE(pipe_blocked());
    EXPECT_TRUE(pipe_pending());
    const timespec now{};
    EXPECT_EQ(sigtimedwait(&pipe_set, nullptr, &now), SIGPIPE);
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &old, nullptr), 0);
}

}  // namespace
}  // namespace talvane_test
