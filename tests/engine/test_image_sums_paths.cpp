// The image sums' wider paths against their plain twins and zlib, on the same bytes: CRC-32
// folded with carry-less multiplies, and bytes dealt into even and odd lanes.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/image/byte_lanes.h"
#include "engine/image/crc32.h"

namespace talvane_test {
namespace {

namespace crc = talvane::crc;
namespace lanes = talvane::lanes;

std::vector<std::uint8_t> random_bytes(std::size_t n) {
    std::mt19937 gen(20261214);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
    return bytes;
}

// Lengths around the 16-, 64- and 256-byte steps, at aligned and unaligned starts, from several
// running CRCs; every path must give zlib's figure.
TEST(ImageSumsPaths, Crc32MatchesZlib) {
    const std::vector<std::uint8_t> bytes = random_bytes(0x4100);
    const std::vector<std::size_t> lengths = {0,   1,   15,  16,  17,  63,  64,    65,     79,
                                              80,  127, 128, 129, 191, 255, 256,   257,    319,
                                              320, 335, 511, 512, 767, 784, 0x400, 0x3FFF, 0x4000};
    const std::uint32_t starts[] = {0, 0x12345678, 0xFFFFFFFF};
    std::vector<crc::Update> paths = {crc::update, crc::update_plain};
    if (crc::folding() != nullptr) paths.push_back(crc::folding());
    if (crc::folding_wide() != nullptr) paths.push_back(crc::folding_wide());
    for (const std::size_t n : lengths) {
        for (const std::size_t offset : {0, 1, 7}) {
            for (const std::uint32_t start : starts) {
                const std::uint8_t* p = bytes.data() + offset;
                const auto expected = static_cast<std::uint32_t>(crc32_z(start, p, n));
                for (const crc::Update path : paths)
                    EXPECT_EQ(path(start, p, n), expected) << n << " " << offset << " " << start;
            }
        }
    }
}

// A CRC taken in pieces of any length ends where the whole does.
TEST(ImageSumsPaths, Crc32InPieces) {
    const std::vector<std::uint8_t> bytes = random_bytes(0x1000);
    const auto whole = static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
    for (const std::size_t piece : {1, 17, 64, 100, 0x333}) {
        std::uint32_t c = 0;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            c = crc::update(c, bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(c, whole) << piece;
    }
}

// The CRC-32s and sums of the even and the odd bytes in one pass, against zlib's CRC-32 of
// the bytes dealt, from several running CRCs.
TEST(ImageSumsPaths, PairsInOnePassMatchZlib) {
    const crc::UpdatePairs in_one = crc::pairs_folding_wide();
    if (in_one == nullptr) GTEST_SKIP() << "no 64-byte carry-less multiplies here";
    const std::vector<std::uint8_t> bytes = random_bytes(0x4100);
    // zlib gives 0 for no buffer at all: an empty one is read from `bytes`.
    const auto zlib = [&](std::uint32_t start, const std::vector<std::uint8_t>& v) {
        return static_cast<std::uint32_t>(
            crc32_z(start, v.empty() ? bytes.data() : v.data(), v.size()));
    };
    for (const std::size_t pairs : {0, 128, 256, 384, 0x2000}) {
        for (const std::size_t offset : {0, 1}) {
            for (const std::uint32_t start : {0u, 0x12345678u}) {
                std::vector<std::uint8_t> even_bytes;
                std::vector<std::uint8_t> odd_bytes;
                std::uint32_t even_sum = 7;
                std::uint32_t odd_sum = 9;
                for (std::size_t i = 0; i < pairs; ++i) {
                    even_bytes.push_back(bytes[offset + 2 * i]);
                    odd_bytes.push_back(bytes[offset + 2 * i + 1]);
                    even_sum += bytes[offset + 2 * i];
                    odd_sum += bytes[offset + 2 * i + 1];
                }
                std::uint32_t even = start;
                std::uint32_t odd = ~start;
                std::uint32_t got_even_sum = 7;
                std::uint32_t got_odd_sum = 9;
                in_one(even, odd, got_even_sum, got_odd_sum, bytes.data() + offset, pairs);
                EXPECT_EQ(even, zlib(start, even_bytes)) << pairs << " " << offset;
                EXPECT_EQ(odd, zlib(~start, odd_bytes)) << pairs << " " << offset;
                EXPECT_EQ(got_even_sum, even_sum) << pairs;
                EXPECT_EQ(got_odd_sum, odd_sum) << pairs;
            }
        }
    }
}

TEST(ImageSumsPaths, DealMatchesPlain) {
    // Dealt from the second byte: the last pair ends at 2 * pairs + 1.
    const std::vector<std::uint8_t> bytes = random_bytes(0x2001);
    for (const std::size_t pairs : {0, 1, 15, 16, 17, 31, 33, 0x1000}) {
        std::vector<std::uint8_t> even(pairs + 1, 0xAA);
        std::vector<std::uint8_t> odd(pairs + 1, 0xAA);
        std::vector<std::uint8_t> even_plain(pairs + 1, 0x55);
        std::vector<std::uint8_t> odd_plain(pairs + 1, 0x55);
        const lanes::Dealt d = lanes::deal(bytes.data() + 1, pairs, even.data(), odd.data());
        const lanes::Dealt plain =
            lanes::deal_plain(bytes.data() + 1, pairs, even_plain.data(), odd_plain.data());
        std::uint32_t even_sum = 0;
        std::uint32_t odd_sum = 0;
        for (std::size_t i = 0; i < pairs; ++i) {
            ASSERT_EQ(even[i], bytes[1 + 2 * i]) << pairs << " " << i;
            ASSERT_EQ(odd[i], bytes[2 + 2 * i]) << pairs << " " << i;
            even_sum += bytes[1 + 2 * i];
            odd_sum += bytes[2 + 2 * i];
        }
        // Nothing written past the lanes.
        EXPECT_EQ(even[pairs], 0xAA);
        EXPECT_EQ(odd[pairs], 0xAA);
        even.resize(pairs);
        odd.resize(pairs);
        even_plain.resize(pairs);
        odd_plain.resize(pairs);
        EXPECT_EQ(even, even_plain);
        EXPECT_EQ(odd, odd_plain);
        EXPECT_EQ(d.even_sum, even_sum);
        EXPECT_EQ(d.odd_sum, odd_sum);
        EXPECT_EQ(plain.even_sum, even_sum);
        EXPECT_EQ(plain.odd_sum, odd_sum);
    }
}

}  // namespace
}  // namespace talvane_test
