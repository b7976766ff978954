// A run touches only the file it found, through the folder it opened: a failing run removes
// no other run's output and nothing in a folder put in place of its own, and a path near the
// system's limit is replaced like any other.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "talvane/convert.h"
#include "tests/engine/param_names.h"
#include "tests/engine/process_helper.h"
#include "tests/engine/records.h"
#include "tests/engine/run_helper.h"

using talvane::convert;
using talvane::ConvertOutcome;

namespace fs = std::filesystem;

namespace talvane_test {
namespace {

const std::string kBadLine = srec_bad_sum(1, 0x0110, {1}) + "\n";

// The engine's call, its log kept off the test's output.
ConvertOutcome convert_quietly(Mode mode, const std::string& src, const std::string& dst) {
    return convert({.source = src, .destination = dst, .mode = mode, .log = nullptr});
}

// What a run writes from `source`, converted on its own.
std::string reference(Mode mode, const std::string& source) {
    TempDir other;
    write_file(other.source(), source);
    EXPECT_TRUE(convert_quietly(mode, other.source(), other.dest()).succeeded());
    return read_file(other.dest());
}

// A mot2hex run whose source is a FIFO the test writes: it stays in progress, past making its
// new file, until the test ends its source.
class HeldRun {
  public:
    HeldRun(Mode mode, const std::string& dst, const fs::path& folder) {
        const std::string fifo = feed_.file("in.mot");
        if (mkfifo(fifo.c_str(), 0600) != 0) return;
        pid_ = spawn_mot2hex(args_for(mode, fifo, dst));
        if (pid_ > 0) writer_ = open(fifo.c_str(), O_WRONLY);
        started_ = writer_ >= 0 && write_all(writer_, many_records(3000)) &&
                   wait_for_file_open_in(pid_, folder);
    }
    ~HeldRun() { finish(""); }
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;

    bool started() const { return started_; }
    // Ends the source with `tail`; the run's exit status.
    int finish(const std::string& tail) {
        if (writer_ >= 0) {
            write_all(writer_, tail);
            close(writer_);
            writer_ = -1;
        }
        const int status = pid_ > 0 ? wait_status(pid_) : -1;
        pid_ = -1;
        return status;
    }

  private:
    TempDir feed_;
    pid_t pid_ = -1;
    int writer_ = -1;
    bool started_ = false;
};

class FoundFile : public ModeTest {};

// Run A fails after run B has committed into the same name: B's output stays, so both exit
// statuses are true.
TEST_P(FoundFile, FailingRunLeavesAnotherRunsOutput) {
    write_file(dir.dest(), ":00000001FF\n");
    const std::string b = many_records(2000, 0x80);
    write_file(dir.file("b.mot"), b);
    HeldRun a(mode(), dir.dest(), dir.path());
    ASSERT_TRUE(a.started());
    EXPECT_EQ(run_mot2hex(args_for(mode(), dir.file("b.mot"), dir.dest())), 0);
    EXPECT_EQ(read_file(dir.dest()), reference(mode(), b));
    EXPECT_EQ(a.finish(kBadLine), 1);
    EXPECT_EQ(read_file(dir.dest()), reference(mode(), b));
    EXPECT_EQ(snapshot(dir.path()).size(), 2u) << "a new file was left behind";
}

// The destination's folder renamed, and another put in its place, while a run is in progress:
// the run ends in the folder it opened, and the folder now under the old name is not touched.
struct Renamed {
    std::string name;
    std::string tail;    // the end of the source
    int status;          // the run's exit status
    bool older_removed;  // the older file in the renamed folder is gone
};

void PrintTo(const Renamed& row, std::ostream* os) {
    *os << row.name;
}

class FolderRenamed : public testing::TestWithParam<std::tuple<Renamed, Mode>> {};

TEST_P(FolderRenamed, RunStaysInTheFolderItOpened) {
    const auto& [row, mode] = GetParam();
    TempDir dir;
    const fs::path sub = dir.path() / "roms";
    const fs::path moved = dir.path() / "moved";
    fs::create_directory(sub);
    write_file((sub / "out.HEX").string(), ":00000001FF\n");
    HeldRun run(mode, (sub / "out.HEX").string(), sub);
    ASSERT_TRUE(run.started());
    fs::rename(sub, moved);
    fs::create_directory(sub);
    write_file((sub / "out.HEX").string(), "another folder's file\n");
    EXPECT_EQ(run.finish(row.tail), row.status);
    const std::map<std::string, std::string> other{{"out.HEX", "file another folder's file\n"}};
    EXPECT_EQ(snapshot(sub), other);
    if (row.older_removed) {
        EXPECT_TRUE(fs::is_empty(moved));
    } else {
        EXPECT_EQ(snapshot(moved).size(), 1u);
        EXPECT_EQ(read_file((moved / "out.HEX").string()),
                  reference(mode, many_records(3000) + row.tail));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FolderRenamed,
                         testing::Combine(testing::Values(Renamed{"Fails", kBadLine, 1, true},
                                                          Renamed{"Succeeds", srec(9, 0) + "\n", 0,
                                                                  false}),
                                          kBothModes),
                         ParamName());

// A destination path of 4,090 bytes, each name under the name limit: the new file's hidden
// name lies in the opened folder, so the older file is replaced, or removed by a failed run.
TEST_P(FoundFile, PathNearTheLimitReplacesOlderFile) {
    fs::path folder = dir.path();
    const std::string part(200, 'd');
    while (folder.string().size() + part.size() + 1 < 4090 - 40) folder /= part;
    fs::create_directories(folder);
    const std::string dst =
        folder.string() + "/" + std::string(4090 - folder.string().size() - 5, 'n') + ".HEX";
    ASSERT_EQ(dst.size(), 4090u);
    const std::string good = many_records(200);
    write_file(dir.source(), good);
    write_file(dst, ":00000001FF\n");
    ConvertOutcome outcome = convert_quietly(mode(), dir.source(), dst);
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(read_file(dst), reference(mode(), good));

    write_file(dir.source(), good + kBadLine);
    outcome = convert_quietly(mode(), dir.source(), dst);
    EXPECT_EQ(outcome.message, "** 310 CHECK SUM ERROR(0110)");
    EXPECT_TRUE(fs::is_empty(folder)) << "the older file, or a new one, stays";
}

INSTANTIATE_TEST_SUITE_P(Modes, FoundFile, kBothModes, ParamName());

}  // namespace
}  // namespace talvane_test
