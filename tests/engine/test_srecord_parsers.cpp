// The two S-record parsers side by side: the block parser (read_plain_srecord, 16 characters
// at a time) takes a line or leaves it to the line parser (read_srecord); where it takes one
// it reads the same record, and it never takes a line the line parser refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "engine/srec/srecord.h"

using talvane::read_plain_srecord;
using talvane::read_srecord;
using talvane::SRecord;

namespace {

// A record line: type, count, the address field (4 or 6 digits), data, checksum.
std::string srec(int type, const std::string& address, const std::string& data) {
    static const char* kDigits = "0123456789ABCDEF";
    const std::string fields = address + data;
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2)
        sum += static_cast<unsigned>(std::stoi(fields.substr(i, 2), nullptr, 16));
    const unsigned count = static_cast<unsigned>(fields.size() / 2 + 1);
    sum += count;
    const unsigned check = ~sum & 0xFF;
    std::string line = "S" + std::to_string(type);
    line += kDigits[count >> 4];
    line += kDigits[count & 0xF];
    line += fields;
    line += kDigits[check >> 4];
    line += kDigits[check & 0xF];
    return line;
}

std::string upper(std::string_view s) {
    std::string out(s);
    std::ranges::transform(out, out.begin(), [](char c) { return std::toupper(c); });
    return out;
}

struct ParserCase {
    const char* line;
    bool block;  // the block parser takes it
    bool valid;  // the line parser reads it
};

const ParserCase kCases[] = {
    {"S00600004844521B", true, true},
    {"S1130000285F245F2212226A000424290008237C2A", true, true},
    {"S1030010EC", true, true},            // no data bytes
    {"S206000000AABB94", true, true},      //
    {"S20801FFFE01020304EF", true, true},  //
    {"S804000000FB", true, true},          //
    {"S9030000FC", true, true},            //
    {"s9030000FC", false, false},          // not "S"
    {"S9030000FD", true, true},            // checksum wrong: read, then refused
    {"S1050100aabbee", true, true},        // lower case
    {"S1050100AABBEE  ", false, true},     // blanks after the checksum
    {"S1050100AABBEE\t", false, true},     //
    {"S1050100AABBEEx", false, false},     // anything else after it
    {"S1050100AA BEE", false, true},       // a blank in a field, read as input reads it
    {"S1050100AABGEE", false, true},       // a field read up to its first non-digit
    {"S1050100AAGGEE", false, false},      // a field without a digit
    {"S10501", false, false},              // shorter than its count
    {"S1050100AABB", false, false},        //
    {"S1020100", false, false},            // count too small for the address
    {"S2030100FB", false, false},          //
    {"S1FF0000", false, false},            // count beyond the line
    {"S1", false, false},                  //
    {"S10G0100AABBEE", false, false},      // count not hex
    {"S105GG00AABBEE", false, false},      // address without a digit
};

void expect_agree(const std::string& line, const ParserCase* row = nullptr) {
    // The line loop hands the line parser lines of "S" and a type digit.
    const bool s_line = line.size() > 1 && line[0] == 'S' && line[1] >= '0' && line[1] <= '9';
    const int type = s_line ? line[1] - '0' : -1;
    SRecord by_line;
    const bool valid = type >= 0 && read_srecord(line, type, by_line);
    for (const char* end : {"\n", "\r\n"}) {
        SRecord by_block;
        // The block parser reads ahead in the source: a line follows.
        const std::string text = line + end + "S9030000FC\n";
        const std::size_t n = read_plain_srecord(text, by_block);
        if (row != nullptr) {
            EXPECT_EQ(n > 0, row->block) << line;
            EXPECT_EQ(valid, row->valid) << line;
        }
        if (n == 0) continue;
        ASSERT_TRUE(valid) << "the block parser took a line the line parser refuses: " << line;
        EXPECT_EQ(n, line.size()) << line;
        EXPECT_EQ(by_block.type, by_line.type) << line;
        EXPECT_EQ(by_block.count, by_line.count) << line;
        EXPECT_EQ(by_block.page, by_line.page) << line;
        EXPECT_EQ(by_block.address, by_line.address) << line;
        EXPECT_EQ(by_block.length, by_line.length) << line;
        EXPECT_EQ(upper({by_block.digits, 2 * static_cast<std::size_t>(by_block.length)}),
                  upper({by_line.digits, 2 * static_cast<std::size_t>(by_line.length)}))
            << line;
        EXPECT_EQ(by_block.data_sum, by_line.data_sum) << line;
        EXPECT_EQ(by_block.checksum, by_line.checksum) << line;
        EXPECT_EQ(by_block.expected, by_line.expected) << line;
    }
}

TEST(SRecordParsers, AgreeOnTheTable) {
    for (const ParserCase& c : kCases) expect_agree(c.line, &c);
}

// Every data length across the 16-character blocks, and every character of each line
// replaced by a lower-case digit, a non-digit and a blank.
TEST(SRecordParsers, AgreeOnEveryLengthAndEveryBadCharacter) {
    std::string data;
    for (int n = 0; n <= 40; ++n) {
        for (const auto& [type, address] :
             {std::pair{1, std::string("FFF0")}, std::pair{2, std::string("01FFF0")}}) {
            const std::string line = srec(type, address, data);
            SRecord r;
            ASSERT_GT(read_plain_srecord(line + "\nS9030000FC\n", r), 0u) << line;
            expect_agree(line);
            for (std::size_t i = 2; i < line.size(); ++i) {
                for (const char c : {'a', 'g', ' '}) {
                    std::string bad = line;
                    bad[i] = c;
                    expect_agree(bad);
                }
            }
        }
        data += "C3";
    }
}

}  // namespace
