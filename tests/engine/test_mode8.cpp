// 8BIT conversion: source lines and the Intel HEX lines they become.

#include <gtest/gtest.h>

#include "tests/engine/conversion_case.h"
#include "tests/engine/param_names.h"
#include "tests/engine/records.h"
#include "tests/engine/run_helper.h"

namespace talvane_test {
namespace {

// Four bytes so that a record at 0xFFFE crosses a 64 KiB page end: in the split cases two bytes
// stay at FFFE and FFFF, and the other two follow a segment record for the next page at offset 0.
const Bytes b4 = seq(4);  // 01 02 03 04

// Each row is a name, the S-record lines fed in and the Intel HEX lines expected out, where seg(n)
// is the type 02 record for page n. The first S2 gets a segment record even on page 0, a later S2
// only on a page change from the last one written or after an S0. The first S1 after a segment
// record gets seg(0), and an S0 writes nothing. Worked split: 0x03FF80 with 251 bytes gives 128
// bytes up to 0x3FFFF, then seg(4) and the other 123 at offset 0.
const ConversionCase kCases[] = {
    {"WorkedExample",
     {"S206000000AABB94", "S20801FFFE01020304EF", "S2060200020506EA", "S10501000708EA",
      "S804000000FB"},
     {":020000020000FC", ":02000000AABB99", ":020000021000EC", ":02FFFE000102FE", ":020000022000DC",
      ":020000000304F7", ":020002000506F1", ":020000020000FC", ":020100000708EE", ":00000001FF"}},
    {"HeaderAndEndOnly", {srec(0, 0, {'h', 'd', 'r'}), srec(9, 0)}, {eof}},
    {"S1OnlyNoSegmentRecord",
     {srec(0, 0), srec(1, 0x0000, seq(16)), srec(1, 0x0010, seq(16, 0x11)),
      srec(1, 0xFFF0, seq(16)), srec(9, 0)},
     {ihex(0x0000, seq(16)), ihex(0x0010, seq(16, 0x11)), ihex(0xFFF0, seq(16)), eof}},
    {"S1SplitThenS1GetsPageZero",
     {srec(1, 0xFFFE, b4), srec(1, 0x0100, {7, 8}), srec(1, 0x0200, {9})},
     {ihex(0xFFFE, {1, 2}), seg(1), ihex(0, {3, 4}), seg(0), ihex(0x0100, {7, 8}),
      ihex(0x0200, {9})}},
    {"S1SplitThenS2OtherPage",
     {srec(1, 0xFFFE, b4), srec(2, 0x051234, {5, 6})},
     {ihex(0xFFFE, {1, 2}), seg(1), ihex(0, {3, 4}), ":020000025000AC", ihex(0x1234, {5, 6})}},
    {"S1SplitThenS2PageOne",
     {srec(1, 0xFFFE, b4), srec(2, 0x010010, {5}), srec(2, 0x010020, {6}), srec(2, 0x020000, {7})},
     {ihex(0xFFFE, {1, 2}), seg(1), ihex(0, {3, 4}), ihex(0x10, {5}), ihex(0x20, {6}), seg(2),
      ihex(0, {7})}},
    {"S1SplitS1ThenS2PageZero",
     {srec(1, 0xFFFE, b4), srec(1, 0x0100, {7}), srec(2, 0x000200, {8})},
     {ihex(0xFFFE, {1, 2}), seg(1), ihex(0, {3, 4}), seg(0), ihex(0x0100, {7}), ihex(0x0200, {8})}},
    {"S2SplitNextPageNeedsNoSegment",
     {srec(2, 0x01FFFE, b4), srec(2, 0x020010, {5, 6}), srec(8, 0)},
     {seg(1), ihex(0xFFFE, {1, 2}), seg(2), ihex(0, {3, 4}), ihex(0x10, {5, 6}), eof}},
    {"S2SplitThenSamePageAgain",
     {srec(2, 0x01FFFE, b4), srec(2, 0x010000, {5})},
     {seg(1), ihex(0xFFFE, {1, 2}), seg(2), ihex(0, {3, 4}), seg(1), ihex(0, {5})}},
    {"S2SplitThenS1ThenNextPage",
     {srec(2, 0x01FFFE, b4), srec(1, 0x0100, {7}), srec(2, 0x020010, {8})},
     {seg(1), ihex(0xFFFE, {1, 2}), seg(2), ihex(0, {3, 4}), seg(0), ihex(0x0100, {7}), seg(2),
      ihex(0x10, {8})}},
    {"S2PageZeroStartsWithSegment",
     {srec(2, 0x000000, {1}), srec(2, 0x000001, {2})},
     {seg(0), ihex(0, {1}), ihex(1, {2})}},
    {"S1AfterS2GetsPageZeroOnce",
     {srec(2, 0x000100, {1}), srec(1, 0x0200, {2}), srec(1, 0x0300, {3})},
     {seg(0), ihex(0x0100, {1}), seg(0), ihex(0x0200, {2}), ihex(0x0300, {3})}},
    {"S0BetweenS2OfOnePage",
     {srec(2, 0x010000, {1}), srec(0, 0), srec(2, 0x010010, {2})},
     {seg(1), ihex(0, {1}), seg(1), ihex(0x10, {2})}},
    {"S1AfterS2ThenS0",
     {srec(2, 0x030000, {1}), srec(0, 0), srec(1, 0x0010, {2})},
     {seg(3), ihex(0, {1}), seg(0), ihex(0x10, {2})}},
    {"ConsecutiveS2OnePageOneSegment",
     {srec(2, 0x040000, seq(8)), srec(2, 0x040008, seq(8, 9)), srec(2, 0x040010, {0x11})},
     {seg(4), ihex(0, seq(8)), ihex(8, seq(8, 9)), ihex(0x10, {0x11})}},
    {"S2PageChanges",
     {srec(2, 0x010000, {1}), srec(2, 0x020000, {2}), srec(2, 0x010000, {3})},
     {seg(1), ihex(0, {1}), seg(2), ihex(0, {2}), seg(1), ihex(0, {3})}},
    {"TwoS9TwoEnds", {srec(1, 0, {1}), srec(9, 0), srec(9, 0)}, {ihex(0, {1}), eof, eof}},
    {"S8HighPageAccepted",
     {srec(2, 0x0F0000, {1}), srec(8, 0x200000)},
     {":02000002F0000C", ihex(0, {1}), eof}},
    {"NoEndRecord", {srec(1, 0x0010, {1})}, {ihex(0x0010, {1})}},
    {"ZeroLengthS1", {"S1030010EC"}, {":00001000F0"}},
    {"ZeroLengthS2", {srec(2, 0x010010)}, {seg(1), ":00001000F0"}},
    {"FullCountS1", {srec(1, 0x1000, seq(252))}, {ihex(0x1000, seq(252))}},
    {"FullCountS2", {srec(2, 0x021000, seq(251))}, {seg(2), ihex(0x1000, seq(251))}},
    {"FullCountS1Split",
     {srec(1, 0xFF80, seq(252))},
     {ihex(0xFF80, seq(128)), seg(1), ihex(0, seq(124, 129))}},
    {"FullCountS2Split",
     {srec(2, 0x03FF80, seq(251))},
     {seg(3), ihex(0xFF80, seq(128)), seg(4), ihex(0, seq(123, 129))}},
    {"LastPageEndingAtPageEnd", {srec(2, 0x0FFFFC, b4)}, {seg(15), ihex(0xFFFC, b4)}},
};

// Holds no state of its own; it only ties the suite to ConversionCase parameters.
class Mode8Conversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(Mode8Conversion, WritesExpectedLines) {
    // Every row runs with Mode::bit8, so these expectations hold for the 8BIT mode alone.
    expect_conversion(Mode::bit8, GetParam());
}

// One test instance per row of kCases; ParamName() names each instance, so a failure shows its
// case, such as WorkedExample.
INSTANTIATE_TEST_SUITE_P(Table, Mode8Conversion, testing::ValuesIn(kCases), ParamName());

}  // namespace
}  // namespace talvane_test
