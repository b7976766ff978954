// Runs of records taken in every width this build and processor run agree with the plain
// C++ one, record for record, on records of every kind a run takes or stops at.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/ihex/ihex_writer.h"
#include "engine/srec/record_run.h"
#include "engine/srec/srecord.h"

namespace hexcodec = talvane::hexcodec;
using talvane::kLineEnd;
using talvane::kMaxRecordChars;
using talvane::record_run;
using talvane::RecordRun;
using talvane::RunRule;
using talvane::RunTaken;

namespace {

using hexcodec::Order;
using hexcodec::Width;

std::string hex(unsigned value, int digits, bool lower) {
    static const char* kUpper = "0123456789ABCDEF";
    static const char* kLower = "0123456789abcdef";
    std::string out;
    for (int i = digits - 1; i >= 0; --i) out += (lower ? kLower : kUpper)[value >> (4 * i) & 0xF];
    return out;
}

// An S1 or S2 record of `n` data bytes at `address` of `page`, its checksum right unless
// `spoil`; lower-case digits where `lower`.
std::string record(bool paged, unsigned page, unsigned address, unsigned n, bool lower, bool spoil,
                   std::mt19937& random) {
    const unsigned ll = n + (paged ? 4 : 3);
    unsigned sum = ll + (paged ? page : 0) + (address >> 8) + (address & 0xFF);
    std::string out = std::string("S") + (paged ? "2" : "1") + hex(ll, 2, lower);
    out += paged ? hex(page << 16 | address, 6, lower) : hex(address, 4, lower);
    for (unsigned i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned>(random() & 0xFF);
        out += hex(b, 2, lower);
        sum += b;
    }
    return out + hex((0xFF - sum + spoil) & 0xFF, 2, lower);
}

// Many records a run takes, each now and then followed by one it stops at.
std::string source(unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    for (int k = 0; k < 400; ++k) {
        const auto pick = static_cast<unsigned>(random() % 20);
        const bool paged = pick % 2 == 0;
        const unsigned page = pick == 2 ? 6 : 5;  // rarely another page
        // Rarely: past the page end, an odd address, a bad checksum, a stray character.
        const unsigned address = pick == 4   ? 0xFFF0
                                 : pick == 6 ? 0x1001
                                             : static_cast<unsigned>(random() & 0x7FFE);
        const auto n = static_cast<unsigned>(random() % 40);
        text += record(paged, page, address, n, random() % 2 == 0, pick == 8, random);
        if (pick == 10) text += "x";
        text += random() % 3 == 0 ? "\r\n" : random() % 2 ? "\r" : "\n";
    }
    return text;
}

struct Taken {
    std::size_t chars;
    std::int32_t lines;
    std::string lines_out;
};

Taken take(RecordRun run, const std::string& text, std::size_t from, const RunRule& rule) {
    std::string buffer = text + std::string(hexcodec::kPassSlack, '\0');
    std::vector<char> out(1 << 16);
    const char* limit = out.data() + out.size() - 600;
    const RunTaken t = run(buffer.data() + from, text.size() - from, out.data(), limit, rule);
    return {t.chars, t.lines, std::string(out.data(), t.out)};
}

TEST(RecordRun, EveryWidthTakesWhatThePlainOneTakes) {
    const std::string text = source(1);
    const RunRule rules[] = {
        {.s1 = true}, {.s2 = true, .page = 5}, {.s1 = true, .s2 = true, .page = 5}};
    for (const Order order : {Order::straight, Order::swapped}) {
        const RecordRun plain = record_run(order, Width::plain);
        for (const Width width : {Width::sse2, Width::avx2, Width::avx512}) {
            if (!hexcodec::runs(width)) continue;
            const RecordRun run = record_run(order, width);
            for (const RunRule& rule : rules) {
                // From every line start: a run stops where the plain one stops.
                std::size_t from = 0;
                int runs = 0;
                while (from + kMaxRecordChars + 2 <= text.size()) {
                    const Taken want = take(plain, text, from, rule);
                    const Taken got = take(run, text, from, rule);
                    ASSERT_EQ(got.chars, want.chars) << static_cast<int>(width) << " " << from;
                    ASSERT_EQ(got.lines, want.lines) << from;
                    ASSERT_EQ(got.lines_out, want.lines_out) << from;
                    runs += want.lines > 0;
                    from = text.find_first_of("\r\n", from) + 1;
                }
                EXPECT_GT(runs, 10);
            }
        }
    }
}

// Records of 32 data bytes in S2, the commonest, at every edge a run stops at: each width
// takes what the plain one takes, alone and after a good record.
TEST(RecordRun, CommonRecordsAtTheirEdges) {
    std::mt19937 random(7);
    const auto common = [&](unsigned page, unsigned address) {
        return record(true, page, address, 32, false, false, random);
    };
    const auto with = [](std::string r, std::size_t at, char c) {
        r[at] = c;
        return r;
    };
    // A common record whose character `at` is `c`, its checksum right were it `as`.
    const auto posing = [&](std::size_t at, char c, char as) {
        std::string r = with(common(5, 0x1000), at, as);
        unsigned sum = 0;
        for (std::size_t i = 2; i + 2 < r.size(); i += 2)
            sum += static_cast<unsigned>(std::stoul(r.substr(i, 2), nullptr, 16));
        r.replace(r.size() - 2, 2, hex(0xFF - (sum & 0xFF), 2, false));
        return with(r, at, c);
    };
    // Character `at` with bit 6 or 7 flipped: a digit so moved keeps its low six bits less '0'.
    const auto moved = [&](const std::string& r, std::size_t at, int bit = 0x40) {
        return with(r, at, static_cast<char>(r[at] ^ bit));
    };
    struct Case {
        std::string text;
        int plain_lines;  // what the plain run takes, straight
    };
    const Case cases[] = {
        {common(5, 0x1000) + "\n", 1},
        {record(true, 5, 0x2000, 32, true, false, random) + "\r\n", 1},  // lower case
        {common(5, 0x3000) + "\r", 1},
        {record(true, 5, 0xABC0, 32, true, false, random) + "\n", 1},  // letters in the address
        {common(5, 0x0000) + "\n", 1},                                 // the page's start
        {common(5, 0xFFE0) + "\n", 1},                                 // ends the page
        {common(5, 0xFFE1) + "\n", 0},                                 // runs past it
        {common(5, 0xFFE2) + "\n", 0},                                 // even, past it
        {common(5, 0x1001) + "\n", 1},                                 // odd: swapped stops
        {common(6, 0x1000) + "\n", 0},                                 // another page
        {common(4, 0xFF00) + "\n", 0},                                 // the page before
        {common(0x85, 0x1000) + "\n", 0},                              // high bit of the page
        {record(true, 5, 0x1000, 32, false, true, random) + "\n", 0},  // bad checksum
        {with(common(5, 0x1000), 40, 'G') + "\n", 0},                  // not a digit
        {with(common(5, 0x1000), 9, ':') + "\n", 0},                   // in the address
        {with(common(5, 0x1000), 75, 'x') + "\n", 0},                  // checksum's last
        // Characters that are no digits but, judged by a part of their bits, would pass as
        // the digit they stand for, the checksum right for that digit: in every block.
        {posing(4, 'p', '0') + "\n", 0},  // in the page
        {posing(20, 'u', '5') + "\n", 0},
        {posing(33, '!', 'A') + "\n", 0},  // the first block's last
        {posing(34, '\xB6', '6') + "\n", 0},
        {posing(50, '\x83', 'C') + "\n", 0},
        {posing(65, '@', '9') + "\n", 0},  // the second block's last
        {posing(66, '`', '9') + "\n", 0},
        {posing(70, '\x05', 'E') + "\n", 0},
        {posing(72, ':', 'A') + "\n", 0},
        {posing(73, '\xE1', 'a') + "\n", 0},
        {moved(common(5, 0x1000), 75) + "\n", 0},  // the checksum's last
        // The same with bit 7, and at the edges of the fields and of the data.
        {moved(common(5, 0x1000), 4, 0x80) + "\n", 0},  // the page's first
        {moved(common(5, 0x1000), 7) + "\n", 0},        // in the address
        {moved(common(5, 0x1000), 9, 0x80) + "\n", 0},  // the address's last
        {moved(common(5, 0x1000), 10) + "\n", 0},       // the data's first
        {moved(common(5, 0x1000), 41, 0x80) + "\n", 0},
        {moved(common(5, 0x1000), 73) + "\n", 0},  // the data's last
        {moved(common(5, 0x1000), 74) + "\n", 0},  // the checksum's first
        {moved(common(5, 0x1000), 74, 0x80) + "\n", 0},
        {moved(common(5, 0x1000), 75, 0x80) + "\n", 0},
        {common(5, 0x1000) + "0\n", 0},  // no line end
    };
    const std::string tail(kMaxRecordChars + 2, 'x');
    const RunRule rule{.s2 = true, .page = 5};
    for (const Order order : {Order::straight, Order::swapped}) {
        const RecordRun plain = record_run(order, Width::plain);
        for (const Case& c : cases) {
            const std::string alone = c.text + tail;
            const std::string second = common(5, 0x4000) + "\n" + c.text + tail;
            if (order == Order::straight) {
                EXPECT_EQ(take(plain, alone, 0, rule).lines, c.plain_lines) << c.text;
                EXPECT_EQ(take(plain, second, 0, rule).lines, 1 + c.plain_lines) << c.text;
            }
            for (const Width width : {Width::sse2, Width::avx2, Width::avx512}) {
                if (!hexcodec::runs(width)) continue;
                const RecordRun run = record_run(order, width);
                for (const std::string& text : {alone, second}) {
                    const Taken want = take(plain, text, 0, rule);
                    const Taken got = take(run, text, 0, rule);
                    EXPECT_EQ(got.chars, want.chars) << c.text;
                    EXPECT_EQ(got.lines, want.lines) << c.text;
                    EXPECT_EQ(got.lines_out, want.lines_out) << c.text;
                }
            }
        }
    }
}

// A few lines as the Intel HEX they must be (the line end is LF here: the runs' own).
TEST(RecordRun, WritesDataLines) {
    const std::string text =
        "S1130000000102030405060708090a0b0c0d0e0f74\n"
        "S2080500100102030FCD\r\n"
        "S1050011aBcD71\n" +
        std::string(kMaxRecordChars + 2, 'x');
    const std::string eol = kLineEnd;  // the platform's
    const RunRule both{.s1 = true, .s2 = true, .page = 5};
    for (const Width width : {Width::plain, Width::sse2, Width::avx2, Width::avx512}) {
        if (!hexcodec::runs(width)) continue;
        const Taken straight = take(record_run(Order::straight, width), text, 0, both);
        EXPECT_EQ(straight.lines, 3);
        EXPECT_EQ(straight.lines_out, ":10000000000102030405060708090A0B0C0D0E0F78" + eol +
                                          ":040010000102030FD7" + eol + ":02001100ABCD75" + eol);
        const Taken swapped = take(record_run(Order::swapped, width), text, 0, both);
        EXPECT_EQ(swapped.lines_out, ":10000000010003020504070609080B0A0D0C0F0E78" + eol +
                                         ":0400100002010F03D7" + eol);
        EXPECT_EQ(swapped.lines, 2);  // then an odd address
    }
}

}  // namespace
