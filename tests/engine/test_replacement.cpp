// How a destination is replaced: a run that is killed, two runs into one file, links,
// permission bits, a log nobody reads. The destination is whole or as it was, never partial.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "tests/engine/param_names.h"
#include "tests/engine/process_helper.h"
#include "tests/engine/records.h"
#include "tests/engine/run_helper.h"

namespace fs = std::filesystem;

namespace talvane_test {
namespace {

const std::string kBadSum = lines_text({srec(1, 0x0100, seq(16)), srec_bad_sum(1, 0x0110, {1})});

struct Signal {
    std::string name;
    int number;
};

void PrintTo(const Signal& s, std::ostream* os) {
    *os << s.name;
}

// A run ended by a signal part-way leaves its folder exactly as it was.
class KilledRun : public testing::TestWithParam<std::tuple<Signal, Mode>> {};

TEST_P(KilledRun, LeavesFolderAsItWas) {
    const auto& [signal, mode] = GetParam();
    const int sig = signal.number;
    TempDir dir;
    TempDir feed;
    write_file(dir.dest(), ":00000001FF\n");
    write_file(dir.file("notes.txt"), "kept\n");
    const auto before = snapshot(dir.path());
    // The source is a FIFO that stops mid-stream, so the run is surely in progress.
    const std::string fifo = feed.file("in.mot");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t pid = spawn_mot2hex(args_for(mode, fifo, dir.dest()));
    ASSERT_GT(pid, 0);
    const int w = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(w, 0);
    // Several output blocks: more than the FIFO holds is read, converted and written.
    EXPECT_TRUE(write_all(w, many_records(8000)));
    EXPECT_TRUE(has_file_open_in(pid, dir.path())) << "the destination is not being written";
    kill(pid, sig);
    // Its source ends too: a build whose signal handlers run only between library calls (as
    // under ThreadSanitizer) would otherwise wait in its read for more.
    close(w);
    const int status = wait_status(pid);
    EXPECT_EQ(status, 128 + sig);
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KilledRun,
    testing::Combine(testing::Values(Signal{"INT", SIGINT}, Signal{"TERM", SIGTERM},
                                     Signal{"HUP", SIGHUP}, Signal{"KILL", SIGKILL}),
                     kBothModes),
    ParamName());

class Replacement : public ModeTest {
  protected:
    // The destination a run writes from `source`, converted on its own.
    std::string reference(const std::string& source) {
        TempDir other;
        const RunResult r = other.convert(mode(), source);
        EXPECT_EQ(r.message, "");
        return r.dest;
    }
};

// Two runs into one destination at once: each exits 0 and the file is one whole output.
TEST_P(Replacement, ParallelRunsLeaveOneWholeOutput) {
    const std::string a = many_records(30000, 0x01);
    const std::string b = many_records(30000, 0x80);
    write_file(dir.file("a.mot"), a);
    write_file(dir.file("b.mot"), b);
    const std::string hex_a = reference(a);
    const std::string hex_b = reference(b);
    for (int round = 0; round < 3; ++round) {
        const pid_t pa = spawn_mot2hex(args_for(mode(), dir.file("a.mot"), dir.dest()));
        const pid_t pb = spawn_mot2hex(args_for(mode(), dir.file("b.mot"), dir.dest()));
        EXPECT_EQ(wait_status(pa), 0);
        EXPECT_EQ(wait_status(pb), 0);
        const std::string out = read_file(dir.dest());
        EXPECT_TRUE(out == hex_a || out == hex_b) << "round " << round << ": a mixed file";
    }
    EXPECT_EQ(snapshot(dir.path()).size(), 3u) << "a new file was left behind";
}

// Another name of the older destination keeps the older image, whole, whatever the run does.
TEST_P(Replacement, HardLinkKeepsOlderImage) {
    const std::string older = ":00000001FF\n";
    write_file(dir.dest(), older);
    fs::create_hard_link(dir.dest(), dir.file("older.HEX"));
    const std::string good = many_records(20000);
    RunResult r = dir.convert(mode(), good);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.dest, reference(good));
    EXPECT_EQ(read_file(dir.file("older.HEX")), older);

    write_file(dir.dest(), older);
    fs::remove(dir.file("older.HEX"));
    fs::create_hard_link(dir.dest(), dir.file("older.HEX"));
    r = dir.convert(mode(), many_records(20000) + kBadSum);
    EXPECT_EQ(r.message, "** 310 CHECK SUM ERROR(0110)");
    EXPECT_FALSE(r.dest_exists);
    EXPECT_EQ(read_file(dir.file("older.HEX")), older);
}

// A replaced file keeps its permission bits; a new one gets those the umask allows.
TEST_P(Replacement, PermissionBits) {
    const auto bits = [](const std::string& path) {
        return fs::status(path).permissions() & fs::perms::all;
    };
    const std::string one = lines_text({srec(1, 0x0010, {1, 2})});
    const mode_t mask = umask(0);
    umask(mask);
    ASSERT_EQ(dir.convert(mode(), one).message, "");
    EXPECT_EQ(bits(dir.dest()), static_cast<fs::perms>(0666 & ~mask));

    fs::permissions(dir.dest(), static_cast<fs::perms>(0640));
    ASSERT_EQ(dir.convert(mode(), one).message, "");
    EXPECT_EQ(bits(dir.dest()), static_cast<fs::perms>(0640));
}

// A log nobody reads (the reader of standard output is gone) changes nothing: the run
// ends as it would, with a truthful status.
TEST_P(Replacement, LogNobodyReads) {
    const std::string good = many_records(20000) + lines_text({srec(9, 0)});
    const std::string err = dir.file("stderr");
    const auto run_with_closed_log = [&](const std::string& source) {
        write_file(dir.source(), source);
        int p[2];
        EXPECT_EQ(pipe(p), 0);
        close(p[0]);
        const pid_t pid = spawn_mot2hex(args_for(mode(), dir.source(), dir.dest()), p[1], err);
        close(p[1]);
        return wait_status(pid);
    };
    EXPECT_EQ(run_with_closed_log(good), 0);
    EXPECT_EQ(read_file(dir.dest()), reference(good));
    EXPECT_EQ(read_file(err), "20001行 変換終了\n");

    EXPECT_EQ(run_with_closed_log(good + kBadSum), 1);
    EXPECT_FALSE(fs::exists(dir.dest()));
    EXPECT_EQ(read_file(err),
              "** 310 CHECK SUM ERROR(0110)\n"
              "mot2hex: line 20003: the record's last two digits do not match its bytes\n"
              "20003行 変換異常終了\n");
}

// Made as a user without special rights: root passes every permission check.
void open_to_all(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

// A folder that takes no new file: a writable destination in it is written in place.
TEST_P(Replacement, FolderWithoutNewFilesWritesInPlace) {
    open_to_all(dir.path());
    const std::string source = lines_text({srec(1, 0x0010, seq(16)), srec(9, 0)});
    write_file(dir.source(), source);
    open_to_all(dir.source());
    const std::string folder = dir.file("read-only");
    fs::create_directory(folder);
    const std::string dst = folder + "/out.HEX";
    write_file(dst, "an older image\n");
    fs::permissions(dst, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                            fs::perms::others_exec));
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    std::string message;
    const bool ran = run_unprivileged(mode(), dir.source(), dst, message);
    fs::permissions(folder, fs::perms::owner_all);
    if (!ran) GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(message, "");
    EXPECT_EQ(read_file(dst), reference(source));
    EXPECT_EQ(snapshot(folder).size(), 1u);
}

// A destination that may not be written stays as it is, even where its folder takes files.
TEST_P(Replacement, ReadOnlyDestinationIs303) {
    fs::permissions(dir.path(), fs::perms::all);
    write_file(dir.source(), lines_text({srec(1, 0x0010, {1, 2})}));
    open_to_all(dir.source());
    write_file(dir.dest(), "an older image\n");
    fs::permissions(dir.dest(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto before = snapshot(dir.path());
    std::string message;
    const bool ran = run_unprivileged(mode(), dir.source(), dir.dest(), message);
    if (!ran) GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(message, "** 303 CANNOT OPEN FILE(" + dir.dest() + ")");
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Modes, Replacement, kBothModes, ParamName());

}  // namespace
}  // namespace talvane_test
