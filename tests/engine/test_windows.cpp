// What differs on Windows: line ends, the code page of narrow paths, names that differ only in
// letter case, the NUL device, replacing the destination.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "talvane/native_path.h"
#include "tests/engine/param_names.h"
#include "tests/engine/records.h"
#include "tests/engine/run_helper.h"

using talvane::narrow_path;
using talvane::native_path;

namespace fs = std::filesystem;

namespace talvane_test {
namespace {

class Windows : public ModeTest {};

// The manifest makes every narrow string UTF-8, as on Linux.
TEST(WindowsProgram, ActiveCodePageIsUtf8) {
    EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
}

TEST(WindowsProgram, NarrowPathsAreUtf8) {
    const std::string name = "ロム/試験 1.mot";
    const fs::path path = native_path(name);
    EXPECT_EQ(path.native(), L"\u30ed\u30e0/\u8a66\u9a13 1.mot");
    EXPECT_EQ(narrow_path(path), name);
}

TEST_P(Windows, OutputLinesEndInCrLf) {
    const RunResult r = dir.convert(mode(), lines_text({srec(1, 0x0010, {1, 2}), srec(9, 0)}));
    ASSERT_EQ(r.message, "");
    const std::string data = mode() == Mode::bit8 ? "0102" : "0201";
    EXPECT_EQ(r.dest, ":02001000" + data + "EB\r\n:00000001FF\r\n");
}

// One file under names that differ in letter case: what the same-file refusal relies on.
TEST_P(Windows, NamesDifferingInCaseAreOneFile) {
    const std::string folder = dir.path().string() + "/ロム";
    fs::create_directory(native_path(folder));
    write_file(folder + "/ROM.mot", lines_text({srec(9, 0)}));
    std::error_code ec;
    for (const std::string other : {"/rom.mot", "/Rom.MOT", "/./ROM.mot", "/../ロム/rom.mot"}) {
        EXPECT_TRUE(
            fs::equivalent(native_path(folder + "/ROM.mot"), native_path(folder + other), ec))
            << other;
        EXPECT_FALSE(ec) << other << ": " << ec.message();
    }
    EXPECT_FALSE(
        fs::equivalent(native_path(folder + "/ROM.mot"), native_path(folder + "/ROM2.mot"), ec));
}

// A device is written in place and never removed.
TEST_P(Windows, NulDeviceTakesOutputAndSurvivesFailure) {
    write_file(dir.source(), lines_text({srec(1, 0x0010, {1})}));
    EXPECT_EQ(run_mode(mode(), dir.source(), "NUL").message, "");
    write_file(dir.source(), lines_text({srec_bad_sum(1, 0x0010, {1})}));
    EXPECT_EQ(run_mode(mode(), dir.source(), "NUL").message, "** 310 CHECK SUM ERROR(0010)");
    write_file(dir.source(), lines_text({srec(1, 0x0010, {1})}));
    EXPECT_EQ(run_mode(mode(), dir.source(), "NUL").message, "");
}

// Every name in a folder.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(narrow_path(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// A finished run moves its new file over an older destination; nothing else stays behind.
TEST_P(Windows, SuccessReplacesOlderDestination) {
    write_file(dir.dest(), "an older destination\n");
    const RunResult r = dir.convert(mode(), lines_text({srec(1, 0x0010, {1, 2}), srec(9, 0)}));
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.dest.substr(0, 9), ":02001000");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.mot", "out.HEX"}));
    EXPECT_EQ(GetFileAttributesW(native_path(dir.dest()).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_P(Windows, FailureLeavesNoNewFile) {
    write_file(dir.dest(), ":00000001FF\n");  // Intel HEX: removed
    std::string source;
    for (int i = 0; i < 40000; ++i)
        source += srec(1, static_cast<std::uint32_t>(i % 4096) * 16, seq(16)) + "\n";
    source += srec_bad_sum(1, 0x4321, {1}) + "\n";
    const RunResult r = dir.convert(mode(), source);
    EXPECT_EQ(r.message, "** 310 CHECK SUM ERROR(4321)");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"in.mot"});
}

// A read-only file is not replaced: 303, and it stays as it was.
TEST_P(Windows, ReadOnlyDestinationIs303) {
    write_file(dir.dest(), "kept\n");
    fs::permissions(native_path(dir.dest()),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ASSERT_NE(GetFileAttributesW(native_path(dir.dest()).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    const RunResult r = dir.convert(mode(), lines_text({srec(1, 0x0010, {1, 2})}));
    EXPECT_EQ(r.message, "** 303 CANNOT OPEN FILE(" + dir.dest() + ")");
    EXPECT_EQ(r.dest, "kept\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.mot", "out.HEX"}));
    fs::permissions(native_path(dir.dest()), fs::perms::owner_write, fs::perm_options::add);
}

// Every name under a folder, with a file's content.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = narrow_path(entry.path().lexically_relative(folder));
        names[name] = entry.is_regular_file() ? read_file(narrow_path(entry.path())) : "folder";
    }
    return names;
}

// A source or destination that cannot be opened: the message names it as given, and the
// folder stays as it was.
struct BadPath {
    std::string name;
    std::string source;       // in the test's folder
    std::string destination;  // in the test's folder
    std::string message;      // %s: the source (302) or the destination (303)
};

const BadPath kBadPaths[] = {
    {"MissingSource", "missing.mot", "out.HEX", "** 302 FILE NOT FOUND(%s)"},
    {"SourceThroughAFile", "file.txt/in.mot", "out.HEX", "** 302 FILE NOT FOUND(%s)"},
    {"MissingDestinationFolder", "in.mot", "no-such-folder/out.HEX", "** 303 CANNOT OPEN FILE(%s)"},
    {"DestinationThroughAFile", "in.mot", "file.txt/out.HEX", "** 303 CANNOT OPEN FILE(%s)"},
    {"DestinationIsAFolder", "in.mot", "folder", "** 303 CANNOT OPEN FILE(%s)"},
};

class WindowsBadPath : public testing::TestWithParam<std::tuple<BadPath, Mode>> {};

TEST_P(WindowsBadPath, ReportsAndChangesNothing) {
    const auto& [c, mode] = GetParam();
    TempDir dir;
    write_file(dir.file("in.mot"), lines_text({srec(1, 0x0010, {1, 2})}));
    write_file(dir.file("file.txt"), "a file, not a folder\n");
    fs::create_directory(dir.path() / "folder");
    write_file(dir.file("folder/inside.txt"), "kept\n");
    const std::string src = dir.file(c.source);
    const std::string dst = dir.file(c.destination);
    const auto before = snapshot(dir.path());
    const int handles = open_fd_count();
    const RunResult r = run_mode(mode, src, dst);
    std::string message = c.message;
    message.replace(message.find("%s"), 2, message.starts_with("** 302") ? src : dst);
    EXPECT_EQ(r.message, message);
    EXPECT_EQ(r.log, abort_log(mode, message));
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_EQ(open_fd_count(), handles) << "a file was left open";
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsBadPath,
                         testing::Combine(testing::ValuesIn(kBadPaths), kBothModes), ParamName());

INSTANTIATE_TEST_SUITE_P(Modes, Windows, kBothModes, ParamName());

}  // namespace
}  // namespace talvane_test
