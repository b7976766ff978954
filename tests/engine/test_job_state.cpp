// The process-wide job the window uses: the paths it fills, the entry functions, and what
// one run leaves for the next (the kept message, the line count, the image). Its log goes
// to standard output.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

#include "talvane/job.h"
#include "tests/engine/param_names.h"
#include "tests/engine/records.h"
#include "tests/engine/run_helper.h"

#ifndef O_BINARY
#define O_BINARY 0
#endif

using talvane::ConvertOutcome;
using talvane::mavo_image;
using talvane::mavo_keep_image;
using talvane::RomImage;

namespace talvane_test {
namespace {

// What `run` writes to file descriptor 1.
std::string captured_stdout(const std::function<void()>& run) {
    TempDir capture;
    const std::string log_path = capture.file("stdout");
    std::fflush(stdout);
    const int saved = dup(1);
    const int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0600);
    if (saved < 0 || fd < 0) throw std::runtime_error("cannot capture standard output");
    dup2(fd, 1);
    close(fd);

    run();

    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    return read_file(log_path);
}

struct JobResult {
    std::string log;  // standard output
    std::string cmesage;
    std::int32_t count = 0;
};

// Fills the job and calls the mode's entry function.
JobResult run_job(Mode mode, const std::string& src, const std::string& dst) {
    JobResult r;
    r.log = captured_stdout([&] {
        sfilename = src;
        dfilename = dst;
        mode == Mode::bit8 ? mavo_mainrom() : mavo_mainromEX();
    });
    r.cmesage = cmesage;
    r.count = g_m_nLineCount;
    return r;
}

const std::vector<std::string> five_lines = {srec(0, 0), srec(1, 0, {1, 2}), srec(1, 2, {3, 4}),
                                             srec(1, 4, {5, 6}), srec(9, 0)};
const std::vector<std::string> two_lines = {srec(1, 0, {1, 2}), srec(9, 0)};

class JobState : public ModeTest {
  protected:
    Mode other() const { return mode() == Mode::bit8 ? Mode::bit16 : Mode::bit8; }
    JobResult run(Mode m, const std::string& text) const {
        write_file(dir.source(), text);
        return run_job(m, dir.source(), dir.dest());
    }
};

// The job's paths and outcome are those of convert() on the same paths; the log goes to
// standard output.
TEST_P(JobState, EntryFunctionsRunTheJobsPaths) {
    const std::string text = lines_text(five_lines);
    write_file(dir.source(), text);
    std::string log;
    const ConvertOutcome direct = convert_logged(
        {.source = dir.source(), .destination = dir.file("direct.HEX"), .mode = mode()}, log);
    ASSERT_TRUE(direct.succeeded());

    const JobResult r = run(mode(), text);
    EXPECT_EQ(r.cmesage, "");
    EXPECT_EQ(r.log, completed_log(mode()));
    EXPECT_EQ(r.log, log);
    EXPECT_EQ(r.count, 5);
    EXPECT_EQ(read_file(dir.dest()), read_file(dir.file("direct.HEX")));
}

TEST_P(JobState, SuccessfulRunEmptiesMessage) {
    JobResult r = run(mode(), "bad\n");
    ASSERT_EQ(r.cmesage, "** 307 ILLEGAL FILE FORMAT(" + dir.source() + ")");
    EXPECT_EQ(r.log, abort_log(mode(), r.cmesage));
    r = run(mode(), lines_text(two_lines));
    EXPECT_EQ(r.cmesage, "");
    EXPECT_EQ(r.log, completed_log(mode()));
}

// Both modes count the lines of their own run.
TEST_P(JobState, CountIsThatOfTheLastRunWhateverItsMode) {
    JobResult r = run(other(), lines_text(five_lines));
    ASSERT_EQ(r.count, 5);
    r = run(mode(), lines_text(two_lines));
    EXPECT_EQ(r.count, 2);
    r = run(other(), "");
    EXPECT_EQ(r.count, 0);
}

TEST_P(JobState, FailedRunCountsTheFailingLine) {
    const JobResult r = run(
        mode(), lines_text({srec(0, 0), srec(1, 0, {1}), srec_bad_sum(1, 0x20, {1}), srec(9, 0)}));
    EXPECT_EQ(r.cmesage, "** 310 CHECK SUM ERROR(0020)");
    EXPECT_EQ(r.count, 3);
}

TEST_P(JobState, RunsEndingAt302Or303LeaveCountAlone) {
    ASSERT_EQ(run(other(), lines_text(five_lines)).count, 5);
    JobResult r = run_job(mode(), dir.file("missing.mot"), dir.dest());
    EXPECT_EQ(r.cmesage.substr(0, 6), "** 302");
    EXPECT_EQ(r.count, 5);

    ASSERT_EQ(run(mode(), lines_text(two_lines)).count, 2);
    r = run_job(mode(), dir.source(), dir.file("missing/out.HEX"));
    EXPECT_EQ(r.cmesage.substr(0, 6), "** 303");
    EXPECT_EQ(r.count, 2);
}

TEST_P(JobState, FirstMessageOfARunIsKeptNotAnEarlierRunsMessage) {
    JobResult r = run(mode(), lines_text({srec_bad_sum(1, 0x1111, {1})}));
    ASSERT_EQ(r.cmesage, "** 310 CHECK SUM ERROR(1111)");
    r = run(mode(), lines_text({srec_bad_sum(1, 0x2222, {1})}));
    EXPECT_EQ(r.cmesage, "** 310 CHECK SUM ERROR(2222)");
}

// While keeping is on, a successful run leaves its image and a failed one none.
TEST_P(JobState, KeptImageIsThatOfTheLastSuccessfulRun) {
    mavo_keep_image(true);
    run(mode(), lines_text(two_lines));
    const std::shared_ptr<const RomImage> image = mavo_image();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->filled(0));
    EXPECT_FALSE(image->filled(2));
    run(mode(), "bad\n");
    EXPECT_EQ(mavo_image(), nullptr);
    mavo_keep_image(false);
    run(mode(), lines_text(two_lines));
    EXPECT_EQ(mavo_image(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modes, JobState, kBothModes, ParamName());

}  // namespace
}  // namespace talvane_test
