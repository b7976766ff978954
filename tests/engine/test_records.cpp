// The line builders the other tests use, checked against known lines.

#include <gtest/gtest.h>

#include "tests/engine/records.h"

namespace talvane_test {
namespace {

// Each S-record checksum is the ones' complement of the low byte of count, address and data. For
// S1030010EC, 03 + 00 + 10 is 0x13, and its complement is 0xEC.
TEST(RecordBuilders, SRecordsMatchKnownLines) {
    EXPECT_EQ(srec(1, 0x0010), "S1030010EC");
    EXPECT_EQ(srec(2, 0x000000, {0xAA, 0xBB}), "S206000000AABB94");
    EXPECT_EQ(srec(2, 0x01FFFE, {1, 2, 3, 4}), "S20801FFFE01020304EF");
    EXPECT_EQ(srec(1, 0x0100, {7, 8}), "S10501000708EA");
    EXPECT_EQ(srec(8, 0), "S804000000FB");
    EXPECT_NE(srec_bad_sum(1, 0x0010), srec(1, 0x0010));
}

// Intel HEX takes the two's complement instead: 02 + AA + BB is 0x167, and 0x100 - 0x67 is 0x99.
// seg(n) writes segment n << 12, so seg(1) writes 1000.
TEST(RecordBuilders, IntelHexMatchesKnownLines) {
    EXPECT_EQ(ihex(0x0000, {0xAA, 0xBB}), ":02000000AABB99");
    EXPECT_EQ(ihex(0xFFFE, {1, 2}), ":02FFFE000102FE");
    EXPECT_EQ(ihex(0x0010, {}), ":00001000F0");
    EXPECT_EQ(seg(0), ":020000020000FC");
    EXPECT_EQ(seg(1), ":020000021000EC");
    EXPECT_EQ(seg(2), ":020000022000DC");
}

// An odd last byte is paired with a zero before the swap, so 0x33 comes out as 00 33.
TEST(RecordBuilders, SwappedPadsAnOddLastByte) {
    EXPECT_EQ(swapped({0x11, 0x22, 0x33}), (Bytes{0x22, 0x11, 0x00, 0x33}));
    EXPECT_EQ(swapped({0x11}), (Bytes{0x00, 0x11}));
    EXPECT_EQ(swapped({}), Bytes{});
}

}  // namespace
}  // namespace talvane_test
