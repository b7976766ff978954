// Reading the source: line ends, long lines, what follows the checksum, hex digits.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "tests/engine/param_names.h"
#include "tests/engine/records.h"
#include "tests/engine/run_helper.h"

namespace talvane_test {
namespace {

struct ReaderCase {
    std::string name;
    std::string source;
    std::vector<std::string> expected8;
    std::vector<std::string> expected16;
    std::int32_t count;
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string s1 = srec(1, 0x0010, {0xAB, 0xCD});
const std::string s9 = srec(9, 0);

const ReaderCase kCases[] = {
    {"EmptySource", "", {}, {}, 0},
    {"CrLfLineEnds",
     s1 + "\r\n" + s9 + "\r\n",
     {ihex(0x10, {0xAB, 0xCD}), eof},
     {ihex(0x10, {0xCD, 0xAB}), eof},
     2},
    {"MixedLineEnds",
     s1 + "\n" + s1 + "\r\n" + s9 + "\n",
     {ihex(0x10, {0xAB, 0xCD}), ihex(0x10, {0xAB, 0xCD}), eof},
     {ihex(0x10, {0xCD, 0xAB}), ihex(0x10, {0xCD, 0xAB}), eof},
     3},
    {"NoFinalLineEnd",
     s1 + "\n" + s9,
     {ihex(0x10, {0xAB, 0xCD}), eof},
     {ihex(0x10, {0xCD, 0xAB}), eof},
     2},
    {"BlanksAfterChecksum",
     s1 + "   \t \n" + s9 + " \r\n",
     {ihex(0x10, {0xAB, 0xCD}), eof},
     {ihex(0x10, {0xCD, 0xAB}), eof},
     2},
    {"BlanksPastColumn127",
     s1 + std::string(200, ' ') + "\n" + s9 + "\n",
     {ihex(0x10, {0xAB, 0xCD}), eof},
     {ihex(0x10, {0xCD, 0xAB}), eof},
     2},
    {"RecordLongerThan127",
     srec(1, 0x0200, seq(100)) + "\n",
     {ihex(0x0200, seq(100))},
     {ihex(0x0200, swapped(seq(100)))},
     1},
    {"LowerCaseHexWrittenUpperCase",
     lower(srec(2, 0x0ABCDE, {0xEF, 0xFA})) + "\n" + lower(srec(8, 0x0ABCDE)) + "\n",
     {seg(0xA), ihex(0xBCDE, {0xEF, 0xFA}), eof},
     {seg(0xA), ihex(0xBCDE, {0xFA, 0xEF}), eof},
     2},
    // A field is read as formatted input reads a hex number.
    {"LeadingBlankInField", "S1 30010EC\n", {":00001000F0"}, {":00001000F0"}, 1},
    {"FieldEndsAtNonDigit", "S10400101GEA\n", {ihex(0x10, {0x01})}, {ihex(0x10, {0x00, 0x01})}, 1},
};

class Reader : public testing::TestWithParam<std::tuple<ReaderCase, Mode>> {};

TEST_P(Reader, ConvertsSource) {
    const auto& [c, mode] = GetParam();
    TempDir dir;
    const RunResult r = dir.convert(mode, c.source);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.log, completed_log(mode));
    ASSERT_TRUE(r.dest_exists);
    EXPECT_EQ(r.dest, hex_text(mode == Mode::bit8 ? c.expected8 : c.expected16));
    EXPECT_EQ(r.count, c.count);
}

INSTANTIATE_TEST_SUITE_P(Table, Reader, testing::Combine(testing::ValuesIn(kCases), kBothModes),
                         ParamName());

// A lone CR ends a line: each source converts exactly as its twin with LF line ends.
struct LineEndTwin {
    std::string name;
    std::string lf_source;
};

void PrintTo(const LineEndTwin& c, std::ostream* os) {
    *os << c.name;
}

const LineEndTwin kTwins[] = {
    {"WorkedExample", lines_text({"S206000000AABB94", "S20801FFFE01020304EF", "S2060200020506EA",
                                  "S10501000708EA", "S804000000FB"})},
    {"NoFinalLineEnd", s1 + "\n" + s9},
    {"BlanksBeforeLineEnd", s1 + "  \t\n" + s9 + " \n"},
    {"BlanksPastLongestRecord", s1 + std::string(3000, ' ') + "\n" + s9 + "\n"},
    {"ManyReadBlocks", many_records(20000) + s9 + "\n"},
    {"EmptyLineIsAnError", s1 + "\n\n" + s9 + "\n"},
};

std::string cr_only(std::string text) {
    std::replace(text.begin(), text.end(), '\n', '\r');
    return text;
}

class CrLineEnds : public testing::TestWithParam<std::tuple<LineEndTwin, Mode>> {};

TEST_P(CrLineEnds, SameAsLfTwin) {
    const auto& [c, mode] = GetParam();
    TempDir dir;
    const RunResult lf = dir.convert(mode, c.lf_source);
    const RunResult cr = dir.convert(mode, cr_only(c.lf_source));
    EXPECT_EQ(cr.message, lf.message);
    EXPECT_EQ(cr.count, lf.count);
    EXPECT_EQ(cr.dest_exists, lf.dest_exists);
    EXPECT_EQ(cr.dest, lf.dest);
    EXPECT_GT(cr.count, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, CrLineEnds, testing::Combine(testing::ValuesIn(kTwins), kBothModes),
                         ParamName());

#ifndef _WIN32
// A source that is one endless line fails at once instead of filling memory.
TEST(EndlessLine, DevZeroIs307) {
    for (const Mode mode : {Mode::bit8, Mode::bit16}) {
        TempDir dir;
        const RunResult r = run_mode(mode, "/dev/zero", dir.dest());
        EXPECT_EQ(r.message, "** 307 ILLEGAL FILE FORMAT(/dev/zero)");
        EXPECT_EQ(r.count, 1);
        EXPECT_FALSE(r.dest_exists);
    }
}
#endif

// A line far longer than the reader's block: a record followed by megabytes of blanks.
class LongLine : public testing::TestWithParam<Mode> {};

TEST_P(LongLine, LongerThanReadBlock) {
    const Mode mode = GetParam();
    TempDir dir;
    const RunResult r = dir.convert(mode, s1 + std::string(3 << 20, ' ') + "\n" + s9 + "\n");
    EXPECT_EQ(r.message, "");
    const Bytes data = mode == Mode::bit8 ? Bytes{0xAB, 0xCD} : Bytes{0xCD, 0xAB};
    EXPECT_EQ(r.dest, hex_text({ihex(0x10, data), eof}));
    EXPECT_EQ(r.count, 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, LongLine, kBothModes, ParamName());

// A long line's blanks run up to a read's end, where its line end or the next character
// stands: the line converts as its twin with one blank. Reads take whole 4 KiB pages.
struct LongLineEnd {
    std::string name;
    std::string after;   // what follows the blanks
    std::int32_t count;  // lines read: text after a record's checksum is an error
};

void PrintTo(const LongLineEnd& c, std::ostream* os) {
    *os << c.name;
}

const LongLineEnd kLongLineEnds[] = {
    {"Lf", "\n", 3}, {"CrLf", "\r\n", 3}, {"Cr", "\r", 3}, {"TextAfterBlanks", "X\n", 1}};

struct ReadEnd {
    std::string name;
    std::size_t at;  // where what follows the blanks starts in the source
};

void PrintTo(const ReadEnd& c, std::ostream* os) {
    *os << c.name;
}

const ReadEnd kReadEnds[] = {{"BeforePage16", (16 << 12) - 1},
                             {"AtPage16", 16 << 12},
                             {"BeforePage31", (31 << 12) - 1},
                             {"AtPage31", 31 << 12}};

class LongLineTwin : public testing::TestWithParam<std::tuple<LongLineEnd, ReadEnd, Mode>> {};

TEST_P(LongLineTwin, SameAsShortTwin) {
    const auto& [end, read_end, mode] = GetParam();
    TempDir dir;
    const std::string rest = end.after + s1 + "\n" + s9 + "\n";
    const RunResult short_twin = dir.convert(mode, s1 + " " + rest);
    const RunResult long_line =
        dir.convert(mode, s1 + std::string(read_end.at - s1.size(), ' ') + rest);
    EXPECT_EQ(long_line.message, short_twin.message);
    EXPECT_EQ(long_line.count, short_twin.count);
    EXPECT_EQ(long_line.dest, short_twin.dest);
    EXPECT_EQ(short_twin.count, end.count);
}

INSTANTIATE_TEST_SUITE_P(Table, LongLineTwin,
                         testing::Combine(testing::ValuesIn(kLongLineEnds),
                                          testing::ValuesIn(kReadEnds), kBothModes),
                         ParamName());

}  // namespace
}  // namespace talvane_test
