// What one run leaves for the next: the kept message and the line count.

#include <gtest/gtest.h>

#include "tests/engine/param_names.h"
#include "tests/engine/records.h"
#include "tests/engine/run_helper.h"

namespace talvane_test {
namespace {

const std::vector<std::string> five_lines = {srec(0, 0), srec(1, 0, {1, 2}), srec(1, 2, {3, 4}),
                                             srec(1, 4, {5, 6}), srec(9, 0)};
const std::vector<std::string> two_lines = {srec(1, 0, {1, 2}), srec(9, 0)};

class JobState : public ModeTest {
  protected:
    Mode other() const { return mode() == Mode::bit8 ? Mode::bit16 : Mode::bit8; }
};

TEST_P(JobState, SuccessfulRunEmptiesMessage) {
    RunResult r = dir.convert(mode(), "bad\n");
    ASSERT_NE(r.cmesage, "");
    r = dir.convert(mode(), lines_text(two_lines));
    EXPECT_EQ(r.cmesage, "");
    EXPECT_EQ(r.log, completed_log(mode()));
}

// Both modes count the lines of their own run.
TEST_P(JobState, CountIsThatOfTheLastRunWhateverItsMode) {
    RunResult r = dir.convert(other(), lines_text(five_lines));
    ASSERT_EQ(r.count, 5);
    r = dir.convert(mode(), lines_text(two_lines));
    EXPECT_EQ(r.count, 2);
    r = dir.convert(other(), "");
    EXPECT_EQ(r.count, 0);
}

TEST_P(JobState, FailedRunCountsTheFailingLine) {
    const RunResult r = dir.convert(
        mode(), lines_text({srec(0, 0), srec(1, 0, {1}), srec_bad_sum(1, 0x20, {1}), srec(9, 0)}));
    EXPECT_EQ(r.cmesage, "** 310 CHECK SUM ERROR(0020)");
    EXPECT_EQ(r.count, 3);
}

TEST_P(JobState, RunsEndingAt302Or303LeaveCountAlone) {
    ASSERT_EQ(dir.convert(other(), lines_text(five_lines)).count, 5);
    RunResult r = run_mode(mode(), dir.file("missing.mot"), dir.dest());
    EXPECT_EQ(r.cmesage.substr(0, 6), "** 302");
    EXPECT_EQ(r.count, 5);

    ASSERT_EQ(dir.convert(mode(), lines_text(two_lines)).count, 2);
    r = run_mode(mode(), dir.source(), dir.file("missing/out.HEX"));
    EXPECT_EQ(r.cmesage.substr(0, 6), "** 303");
    EXPECT_EQ(r.count, 2);
}

TEST_P(JobState, FirstMessageOfARunIsKeptNotAnEarlierRunsMessage) {
    RunResult r = dir.convert(mode(), lines_text({srec_bad_sum(1, 0x1111, {1})}));
    ASSERT_EQ(r.cmesage, "** 310 CHECK SUM ERROR(1111)");
    r = dir.convert(mode(), lines_text({srec_bad_sum(1, 0x2222, {1})}));
    EXPECT_EQ(r.cmesage, "** 310 CHECK SUM ERROR(2222)");
}

INSTANTIATE_TEST_SUITE_P(Modes, JobState, kBothModes, ParamName());

}  // namespace
}  // namespace talvane_test
