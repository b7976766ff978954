// The writer's watcher is told of every line as the written file holds it, across flushes of
// a small buffer: each data line's bytes at its segment's address, and the end record.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/ihex/ihex_writer.h"
#include "tests/engine/ihex_reader.h"

namespace {

using talvane::DataRecord;
using talvane::IhexWriter;
using talvane_test::Loads;

class Recorder final : public talvane::LineWatcher {
  public:
    void sent(talvane::LineWalk lines) override {
        ++sends;
        talvane::LineWalk::Line line;
        while (lines.next(line)) {
            ends += line.end_of_file;
            for (unsigned i = 0; i < line.count; ++i) {
                const std::string pair(line.digits + 2 * i, 2);
                loads.emplace_back(line.at + i,
                                   static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
            }
        }
    }

    Loads loads;
    int ends = 0;
    int sends = 0;
};

std::string digits_of(const std::vector<std::uint8_t>& bytes, bool lower) {
    std::string out;
    char pair[3];
    for (const std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, lower ? "%02x" : "%02X", b);
        out += pair;
    }
    return out;
}

TEST(IhexWriter, WatcherSeesWhatTheFileLoads) {
    std::mt19937 random(3);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    IhexWriter writer(1024);  // many flushes
    writer.attach(f, "test");
    Recorder recorder;
    writer.watch(&recorder);
    std::vector<std::string> kept;  // the digits live until the writer has copied them
    for (int k = 0; k < 300; ++k) {
        const auto pick = random() % 10;
        if (pick == 0) writer.segment(static_cast<std::uint32_t>(random() % 15));
        std::vector<std::uint8_t> bytes(random() % 40);
        unsigned sum = 0;
        for (std::uint8_t& b : bytes) sum += b = static_cast<std::uint8_t>(random());
        const bool swapped = pick % 2 == 1;
        // Now and then across the page's end: split, the next page put in force.
        std::uint32_t address = pick == 3 ? 0xFFF0u : static_cast<std::uint32_t>(random() & 0xFFF0);
        if (!swapped) address |= static_cast<std::uint32_t>(random() & 1);
        const std::string& digits = kept.emplace_back(digits_of(bytes, random() % 2 == 0));
        writer.data(DataRecord{.page = writer.in_force(),
                               .address = address,
                               .digits = digits.c_str(),
                               .length = static_cast<std::int32_t>(bytes.size()),
                               .sum = sum & 0xFF,
                               .swapped = swapped});
    }
    writer.end_of_file();
    writer.flush();

    std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    ASSERT_EQ(std::fread(text.data(), 1, text.size(), f), text.size());
    std::fclose(f);
    const talvane_test::IhexRead read = talvane_test::read_ihex(text, talvane::kLineEnd);
    ASSERT_EQ(read.problem, "");
    EXPECT_EQ(recorder.loads, read.loads);
    EXPECT_EQ(recorder.ends, 1);
    EXPECT_GT(recorder.sends, 10);
}

}  // namespace
