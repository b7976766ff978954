// Sources and destinations that cannot be used, long paths, and what a failed run removes.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>

#include "engine/native_path.h"
#include "tests/engine/param_names.h"
#include "tests/engine/records.h"
#include "tests/engine/run_helper.h"

namespace fs = std::filesystem;

namespace talvane_test {
namespace {

class Files : public ModeTest {
  protected:
    const std::string one_record = lines_text({srec(1, 0x0010, {1, 2})});
};

TEST_P(Files, FolderAsSourceIs304) {
    const std::string src = dir.file("folder.mot");
    fs::create_directory(src);
    const int fds = open_fd_count();
    const RunResult r = run_mode(mode(), src, dir.dest());
    const std::string message = "** 304 CANNOT READ FILE(" + src + ")";
    EXPECT_EQ(r.cmesage, message);
    EXPECT_EQ(r.log, abort_log(mode(), message));
    EXPECT_EQ(r.count, 0);
    EXPECT_FALSE(r.dest_exists);
    EXPECT_TRUE(fs::is_directory(src));
    EXPECT_EQ(open_fd_count(), fds);
}

#ifndef _WIN32
bool is_char_device(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// A device is reported and left where it is.
TEST_P(Files, FullDeviceIs305AndStays) {
    ASSERT_TRUE(is_char_device("/dev/full"));
    write_file(dir.source(), one_record);
    const RunResult r = run_mode(mode(), dir.source(), "/dev/full");
    const std::string message = "** 305 CANNOT WRITE FILE(/dev/full)";
    EXPECT_EQ(r.cmesage, message);
    EXPECT_EQ(r.log, abort_log(mode(), message));
    EXPECT_EQ(r.count, 1);
    EXPECT_TRUE(is_char_device("/dev/full"));
}

// A failed write ends the run at once: the rest of the source is not read.
TEST_P(Files, WriteFailureEndsRunEarly) {
    const int records = 100000;
    write_file(dir.source(), many_records(records));
    const RunResult r = run_mode(mode(), dir.source(), "/dev/full");
    const std::string message = "** 305 CANNOT WRITE FILE(/dev/full)";
    EXPECT_EQ(r.cmesage, message);
    EXPECT_EQ(r.log, abort_log(mode(), message));
    EXPECT_GT(r.count, 0);
    EXPECT_LT(r.count, records);
    EXPECT_TRUE(is_char_device("/dev/full"));
}

TEST_P(Files, LinkToFullDeviceStays) {
    write_file(dir.source(), one_record);
    const std::string link = dir.file("full.HEX");
    fs::create_symlink("/dev/full", link);
    const RunResult r = run_mode(mode(), dir.source(), link);
    EXPECT_EQ(r.cmesage, "** 305 CANNOT WRITE FILE(" + link + ")");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(is_char_device("/dev/full"));
}

TEST_P(Files, NullDeviceTakesOutputAndSurvivesFailure) {
    const std::string link = dir.file("null.HEX");
    fs::create_symlink("/dev/null", link);
    write_file(dir.source(), one_record);
    RunResult r = run_mode(mode(), dir.source(), link);
    EXPECT_EQ(r.cmesage, "");

    write_file(dir.source(), lines_text({srec_bad_sum(1, 0x0010, {1})}));
    r = run_mode(mode(), dir.source(), link);
    EXPECT_EQ(r.cmesage, "** 310 CHECK SUM ERROR(0010)");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(is_char_device("/dev/null"));
}
#endif

// More output than one write block reaches the disk before the error; it is removed.
TEST_P(Files, FailureRemovesWrittenDestination) {
    const int records = 40000;
    std::string source = many_records(records);
    source += srec_bad_sum(1, 0x4321, {1}) + "\n";
    write_file(dir.dest(), "an older destination\n");
    const RunResult r = dir.convert(mode(), source);
    EXPECT_EQ(r.cmesage, "** 310 CHECK SUM ERROR(4321)");
    EXPECT_EQ(r.count, records + 1);
    EXPECT_FALSE(r.dest_exists);
}

// Paths of any length.
TEST_P(Files, LongPathsConvertAndKeepWholeMessage) {
    fs::path deep = dir.path();
    for (int i = 0; i < 8; ++i) deep /= std::string(40, static_cast<char>('a' + i));
    fs::create_directories(deep);
    const std::string src = (deep / "source-file-name.mot").string();
    const std::string dst = (deep / "destination-file-name.HEX").string();
    ASSERT_GT(src.size(), 300u);

    write_file(src, one_record);
    RunResult r = run_mode(mode(), src, dst);
    EXPECT_EQ(r.cmesage, "");
    EXPECT_TRUE(r.dest_exists);

    const std::string missing = (deep / "missing-source-file-name.mot").string();
    r = run_mode(mode(), missing, dst);
    const std::string message = "** 302 FILE NOT FOUND(" + missing + ")";
    EXPECT_EQ(r.cmesage, message);
    EXPECT_EQ(r.log, abort_log(mode(), message));

    write_file(src, "not a record\n");
    r = run_mode(mode(), src, dst);
    EXPECT_EQ(r.cmesage, "** 307 ILLEGAL FILE FORMAT(" + src + ")");
    EXPECT_FALSE(r.dest_exists);
}

// Names in Japanese and with blanks: converted, reported as given, removed after a failure.
TEST_P(Files, JapaneseAndSpacedPaths) {
    const std::string folder = dir.path().string() + "/ロム 試験";
    ASSERT_TRUE(fs::create_directory(native_path(folder)));
    const std::string src = folder + "/変換 元.mot";
    const std::string dst = folder + "/出力 ファイル.HEX";
    write_file(src, one_record);

    RunResult r = run_mode(mode(), src, dst);
    EXPECT_EQ(r.cmesage, "");
    const Bytes data = mode() == Mode::bit8 ? Bytes{1, 2} : Bytes{2, 1};
    EXPECT_EQ(r.dest, hex_text({ihex(0x0010, data)}));

    const std::string missing = folder + "/無い.mot";
    r = run_mode(mode(), missing, dst);
    EXPECT_EQ(r.cmesage, "** 302 FILE NOT FOUND(" + missing + ")");
    EXPECT_TRUE(r.dest_exists) << "302 removed an older destination";

    write_file(src, lines_text({srec(1, 0x0010, {1, 2}), srec_bad_sum(1, 0x0020, {3})}));
    r = run_mode(mode(), src, dst);
    EXPECT_EQ(r.cmesage, "** 310 CHECK SUM ERROR(0020)");
    EXPECT_FALSE(r.dest_exists) << "a failed run left its destination";
    EXPECT_TRUE(fs::is_regular_file(native_path(src)));
}

INSTANTIATE_TEST_SUITE_P(Modes, Files, kBothModes, ParamName());

}  // namespace
}  // namespace talvane_test
