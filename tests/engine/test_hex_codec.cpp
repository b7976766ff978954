// Hex runs decoded and encoded in blocks: every length, every position of a bad character.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/hex_codec.h"

namespace {

std::string hex_of(const std::vector<std::uint8_t>& bytes, bool lower) {
    static const char* kUpper = "0123456789ABCDEF";
    static const char* kLower = "0123456789abcdef";
    const char* digits = lower ? kLower : kUpper;
    std::string out;
    for (const std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

unsigned sum_of(const std::vector<std::uint8_t>& bytes) {
    unsigned sum = 0;
    for (const std::uint8_t b : bytes) sum += b;
    return sum;
}

TEST(HexCodec, DecodesEveryLengthInEitherCase) {
    for (std::size_t n = 0; n <= 80; ++n) {
        const auto bytes = random_bytes(n, static_cast<unsigned>(n));
        for (const bool lower : {false, true}) {
            const std::string text = hex_of(bytes, lower);
            std::vector<std::uint8_t> out(n + 1);
            unsigned sum = 0;
            ASSERT_TRUE(hexcodec::decode(text.data(), n, out.data(), sum)) << n;
            out.resize(n);
            EXPECT_EQ(out, bytes) << n;
            EXPECT_EQ(sum, sum_of(bytes)) << n;
        }
    }
}

TEST(HexCodec, RefusesAnyCharacterThatIsNoDigitWherever) {
    const std::string bad = "Gg/:@`\x80\xff \t\r\nxX";
    for (const std::size_t n : {1, 7, 8, 15, 16, 17, 32, 40}) {
        const std::string good = hex_of(random_bytes(n, 7), false);
        for (std::size_t at = 0; at < good.size(); ++at) {
            for (const char c : bad) {
                std::string text = good;
                text[at] = c;
                std::vector<std::uint8_t> out(n);
                unsigned sum = 0;
                EXPECT_FALSE(hexcodec::decode(text.data(), n, out.data(), sum))
                    << n << " " << at << " " << static_cast<int>(c);
            }
        }
    }
}

TEST(HexCodec, EncodesUpperCaseAndSwapsPairs) {
    for (std::size_t n = 0; n <= 80; n += 2) {
        const auto bytes = random_bytes(n, 100 + static_cast<unsigned>(n));
        std::string out(2 * n, '?');
        unsigned sum = 5;
        EXPECT_EQ(hexcodec::encode(bytes.data(), n, out.data(), sum), out.data() + 2 * n);
        EXPECT_EQ(out, hex_of(bytes, false));
        EXPECT_EQ(sum, 5 + sum_of(bytes));

        std::vector<std::uint8_t> swapped(bytes);
        for (std::size_t k = 0; k + 1 < n; k += 2) std::swap(swapped[k], swapped[k + 1]);
        sum = 0;
        EXPECT_EQ(hexcodec::encode_swapped(bytes.data(), n / 2, out.data(), sum),
                  out.data() + 2 * n);
        EXPECT_EQ(out, hex_of(swapped, false));
        EXPECT_EQ(sum, sum_of(bytes));
    }
}

}  // namespace
