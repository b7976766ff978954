// Sources and destinations that cannot be used, long paths, and what a failed run removes.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif
#endif

#include <cstdio>
#include <filesystem>
#include <optional>

#include "talvane/front_end.h"
#include "talvane/native_path.h"
#include "tests/engine/param_names.h"
#include "tests/engine/records.h"
#include "tests/engine/run_helper.h"

using talvane::ConvertJob;
using talvane::ErrCode;
using talvane::kSameFileMessage;
using talvane::native_path;
using talvane::run_streams;
using talvane::RunStreams;
using talvane::StandardStreams;
using talvane::text_stream;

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
    EXPECT_EQ(r.message, message);
    expect_table_error(mode(), r);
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

// /dev/full, named or through a link: 305 with the name as given, and the device (and the
// link) left where they are. A failed write ends the run at once: the rest of the source
// is not read.
TEST_P(Files, FullDeviceIs305AndStays) {
    ASSERT_TRUE(is_char_device("/dev/full"));
    const struct {
        const char* name;
        int records;
        bool through_link;
    } cases[] = {
        {"one record", 1, false},
        {"a long source ends early", 100000, false},
        {"through a link", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir.source(), many_records(c.records));
        const std::string link = dir.file("full.HEX");
        if (c.through_link) fs::create_symlink("/dev/full", link);
        const std::string dest = c.through_link ? link : "/dev/full";
        const RunResult r = run_mode(mode(), dir.source(), dest);
        const std::string message = "** 305 CANNOT WRITE FILE(" + dest + ")";
        EXPECT_EQ(r.message, message);
        expect_table_error(mode(), r);
        EXPECT_EQ(r.log, abort_log(mode(), message));
        if (c.records == 1) {
            EXPECT_EQ(r.count, 1);
        } else {
            EXPECT_GT(r.count, 0);
            EXPECT_LT(r.count, c.records);
        }
        EXPECT_TRUE(is_char_device("/dev/full"));
        if (c.through_link) {
            EXPECT_TRUE(fs::is_symlink(link));
        }
    }
}

TEST_P(Files, NullDeviceTakesOutputAndSurvivesFailure) {
    const std::string link = dir.file("null.HEX");
    fs::create_symlink("/dev/null", link);
    write_file(dir.source(), one_record);
    RunResult r = run_mode(mode(), dir.source(), link);
    EXPECT_EQ(r.message, "");

    write_file(dir.source(), lines_text({srec_bad_sum(1, 0x0010, {1})}));
    r = run_mode(mode(), dir.source(), link);
    EXPECT_EQ(r.message, "** 310 CHECK SUM ERROR(0010)");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(is_char_device("/dev/null"));
}
#endif

// The open source as destination, however it is named: refused before anything is written,
// by its own code, the source kept whole.
TEST_P(Files, SourceAsDestinationIsRefused) {
    write_file(dir.source(), one_record);
    for (const std::string& dst : {dir.source(), dir.file("./in.mot")}) {
        SCOPED_TRACE(dst);
        const RunResult r = run_mode(mode(), dir.source(), dst);
        EXPECT_EQ(r.code, ErrCode::same_file);
        EXPECT_EQ(r.level, 1);
        EXPECT_EQ(r.message, kSameFileMessage);
        EXPECT_EQ(r.log, abort_log(mode(), kSameFileMessage));
        EXPECT_EQ(read_file(dir.source()), one_record);
    }
}

// More output than one write block reaches the disk before the error; it is removed.
TEST_P(Files, FailureRemovesWrittenDestination) {
    const int records = 40000;
    std::string source = many_records(records);
    source += srec_bad_sum(1, 0x4321, {1}) + "\n";
    write_file(dir.dest(), ":00000001FF\n");  // Intel HEX: a failed run may remove it
    const RunResult r = dir.convert(mode(), source);
    EXPECT_EQ(r.message, "** 310 CHECK SUM ERROR(4321)");
    EXPECT_EQ(r.count, records + 1);
    EXPECT_FALSE(r.dest_exists);
}

// Paths of any length, and names in Japanese and with blanks: converted, reported whole
// and as given, the destination removed after a failure and the source kept.
TEST_P(Files, PathShapes) {
    std::string deep = dir.path().string();
    for (int i = 0; i < 8; ++i) deep += "/" + std::string(40, static_cast<char>('a' + i));
    const struct {
        const char* name;
        std::string folder, source, dest, missing;
    } shapes[] = {
        {"long", deep, "source-file-name.mot", "destination-file-name.HEX",
         "missing-source-file-name.mot"},
        {"Japanese and blanks", dir.path().string() + "/ロム 試験", "変換 元.mot",
         "出力 ファイル.HEX", "無い.mot"},
    };
    ASSERT_GT((shapes[0].folder + "/" + shapes[0].source).size(), 300u);
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        ASSERT_TRUE(fs::create_directories(native_path(shape.folder)));
        const std::string src = shape.folder + "/" + shape.source;
        const std::string dst = shape.folder + "/" + shape.dest;
        write_file(src, one_record);

        RunResult r = run_mode(mode(), src, dst);
        EXPECT_EQ(r.message, "");
        const Bytes data = mode() == Mode::bit8 ? Bytes{1, 2} : Bytes{2, 1};
        EXPECT_EQ(r.dest, hex_text({ihex(0x0010, data)}));

        const std::string missing = shape.folder + "/" + shape.missing;
        r = run_mode(mode(), missing, dst);
        const std::string message = "** 302 FILE NOT FOUND(" + missing + ")";
        EXPECT_EQ(r.message, message);
        EXPECT_EQ(r.log, abort_log(mode(), message));
        EXPECT_TRUE(r.dest_exists) << "302 removed an older destination";

        // A record written, then a line that is none.
        write_file(src, lines_text({srec(1, 0x0010, {1, 2}), "not a record"}));
        r = run_mode(mode(), src, dst);
        EXPECT_EQ(r.message, "** 307 ILLEGAL FILE FORMAT(" + src + ")");
        EXPECT_FALSE(r.dest_exists) << "a failed run left its destination";
        EXPECT_TRUE(fs::is_regular_file(native_path(src)));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Files, kBothModes, ParamName());

// The log goes to the stream the job names; standard output gives way to standard error
// while it is the destination, and only then.
TEST(LogStream, IsTheJobsUnlessStandardOutputIsTheDestination) {
    TempDir dir;
    std::FILE* own = std::fopen(dir.file("log").c_str(), "wb");
    ASSERT_NE(own, nullptr);
    // Standard error on a file of its own for the test: a runner that joins it to standard
    // output (2>&1) leaves the log no stream.
    std::fflush(stderr);
    const int saved_error = dup(2);
    std::FILE* error_file = std::fopen(dir.file("stderr").c_str(), "wb");
    ASSERT_NE(error_file, nullptr);
    ASSERT_GE(dup2(fileno(error_file), 2), 0);
    const struct {
        const char* name;
        std::FILE* log;
        std::optional<std::string> destination;
        std::FILE* expected;
    } cases[] = {
        {"standard output, into a file", stdout, dir.dest(), stdout},
        {"standard output, into none", stdout, std::nullopt, stdout},
        {"standard output, into standard output", stdout, "-", stderr},
        {"a file of its own, into standard output", own, "-", own},
        {"nowhere, into standard output", nullptr, "-", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConvertJob job{.source = dir.source(), .destination = c.destination};
        job.log = c.log;
        EXPECT_EQ(text_stream(job.log, run_streams(job)), c.expected);
    }
    std::fflush(stderr);
    dup2(saved_error, 2);
    close(saved_error);
    std::fclose(error_file);
    std::fclose(own);
}

// Texts beside the records: the stream asked for unless the destination writes it or it is
// the source, else the other standard stream on the same terms, else none.
TEST(TextStream, KeepsOffTheDestinationAndTheSource) {
    std::FILE* own = std::tmpfile();
    ASSERT_NE(own, nullptr);
    constexpr StandardStreams kNone{};
    constexpr StandardStreams kOutput{.output = true, .error = false};
    constexpr StandardStreams kError{.output = false, .error = true};
    constexpr StandardStreams kBoth{.output = true, .error = true};
    const struct {
        const char* name;
        std::FILE* first;
        RunStreams streams;
        std::FILE* expected;
    } cases[] = {
        {"output, free", stdout, {kNone, kNone}, stdout},
        {"output, the destination", stdout, {kOutput, kNone}, stderr},
        {"output, the source", stdout, {kNone, kOutput}, stderr},
        {"error, the destination", stderr, {kError, kNone}, stdout},
        {"error, the source", stderr, {kNone, kError}, stdout},
        {"error, output the destination", stderr, {kOutput, kNone}, stderr},
        {"both the destination", stdout, {kBoth, kNone}, nullptr},
        {"one the destination, the other the source", stderr, {kError, kOutput}, nullptr},
        {"a file of its own, both taken", own, {kBoth, kBoth}, own},
        {"nowhere", nullptr, {kNone, kNone}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_stream(c.first, c.streams), c.expected);
    }
    std::fclose(own);
}

}  // namespace
}  // namespace talvane_test
