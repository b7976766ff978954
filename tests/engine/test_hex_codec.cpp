// Hex runs checked, copied, decoded and encoded in blocks: every length, every position of a
// bad character.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/hex/hex_codec.h"

namespace hexcodec = talvane::hexcodec;

namespace {

// Builds the reference text two digits per byte, high nibble first, from its own digit table
// rather than the codec: byte 0x3C gives "3C", or "3c" when `lower` is set.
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

// Each draw of the seeded generator is cut to its low byte, so the same seed always gives the same
// bytes and a failing length can be run again.
std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(random());
    return out;
}

// The sum is not reduced: callers take it modulo 256 where the codec reports a wrapped sum, and
// compare it whole where it does not.
unsigned sum_of(const std::vector<std::uint8_t>& bytes) {
    unsigned sum = 0;
    for (const std::uint8_t b : bytes) sum += b;
    return sum;
}

// Lower case for every other byte, so that both cases meet in every block.
std::string mixed_hex_of(const std::vector<std::uint8_t>& bytes) {
    const std::string upper = hex_of(bytes, false);
    const std::string lower = hex_of(bytes, true);
    std::string out = upper;
    // Starting at the second byte's digits and stepping four characters, every odd-numbered byte's
    // pair is taken from the lower-case text: bytes {0xAB, 0xCD, 0xEF} give "ABcdEF".
    for (std::size_t i = 2; i < out.size(); i += 4) out.replace(i, 2, lower, i, 2);
    return out;
}

TEST(HexCodec, ChecksDecodesAndCopiesEveryLengthInEitherCase) {
    // Lengths run from the empty run up to 80 bytes; each length seeds its own bytes with its
    // length.
    for (std::size_t n = 0; n <= 80; ++n) {
        const auto bytes = random_bytes(n, static_cast<unsigned>(n));
        const std::string upper = hex_of(bytes, false);
        for (const std::string& text : {upper, hex_of(bytes, true), mixed_hex_of(bytes)}) {
            // A value no sum can equal: the comparison below only passes if check sets the sum
            // rather than adding to it.
            unsigned sum = 999;
            ASSERT_TRUE(hexcodec::check(text.data(), n, sum)) << n << " " << text;
            EXPECT_EQ(sum, sum_of(bytes) % 256) << n << " " << text;

            // One spare byte, dropped before the bytes are compared.
            std::vector<std::uint8_t> out(n + 1);
            ASSERT_TRUE(hexcodec::decode(text.data(), n, out.data(), sum)) << n;
            out.resize(n);
            EXPECT_EQ(out, bytes) << n;
            // Unlike check's, decode's sum is compared unreduced, and it must replace the wrapped
            // sum check left here.
            EXPECT_EQ(sum, sum_of(bytes)) << n;

            // The 0xA5 one past the end must survive, showing decode_upper writes exactly n bytes;
            // it is always given the upper-case text.
            std::vector<std::uint8_t> from_upper(n + 1, 0xA5);
            hexcodec::decode_upper(upper.data(), n, from_upper.data());
            EXPECT_EQ(from_upper.back(), 0xA5) << n;
            from_upper.resize(n);
            EXPECT_EQ(from_upper, bytes) << n;

            // copy_upper counts characters, not bytes, and returns the end of what it wrote; the
            // trailing '?' must survive, and lower-case input must come out upper case.
            std::string copy(2 * n + 1, '?');
            EXPECT_EQ(hexcodec::copy_upper(text.data(), 2 * n, copy.data()), copy.data() + 2 * n);
            EXPECT_EQ(copy, upper + "?") << text;

            // copy_upper_swapped takes a count of byte pairs and writes each pair's bytes in
            // reverse order, with an odd last byte left out: for n = 5, bytes b0..b4 give the
            // digits of b1 b0 b3 b2, eight characters, followed by the untouched '?'.
            std::vector<std::uint8_t> swapped(bytes);
            for (std::size_t k = 0; k + 1 < n; k += 2) std::swap(swapped[k], swapped[k + 1]);
            swapped.resize(n / 2 * 2);
            const std::string expected = hex_of(swapped, false) + "?";
            copy.assign(2 * n + 1, '?');
            copy.resize(expected.size());
            EXPECT_EQ(hexcodec::copy_upper_swapped(text.data(), n / 2, copy.data()),
                      copy.data() + 4 * (n / 2));
            EXPECT_EQ(copy, expected) << text;
        }
    }
}

TEST(HexCodec, SumsWrapAtEveryByteValue) {
    // 255 bytes of FF, the longest record: every lane wraps many times.
    const std::vector<std::uint8_t> bytes(255, 0xFF);
    for (const bool lower : {false, true}) {
        const std::string text = hex_of(bytes, lower);
        unsigned sum = 0;
        ASSERT_TRUE(hexcodec::check(text.data(), bytes.size(), sum));
        // 255 × 255 = 65025, and 65025 mod 256 = 1.
        EXPECT_EQ(sum, (255u * 255u) % 256);
    }
}

TEST(HexCodec, RefusesAnyCharacterThatIsNoDigitWherever) {
    // The length is given so that the final NUL is kept. 'G', 'g', '/', ':', '@' and '`' sit just
    // beside the digit and letter ranges, and 0x80 and 0xFF have the high bit set.
    const std::string bad("Gg/:@`\x80\xff \t\r\nxX\0", 15);
    // Lengths lie on either side of 8, 16 and 32 bytes as well as between them.
    for (const std::size_t n : {1, 7, 8, 9, 15, 16, 17, 32, 40}) {
        const std::string good = hex_of(random_bytes(n, 7), false);
        for (std::size_t at = 0; at < good.size(); ++at) {
            for (const char c : bad) {
                std::string text = good;
                text[at] = c;
                std::vector<std::uint8_t> out(n);
                unsigned sum = 0;
                // Every position and every bad character must fail both check and decode.
                EXPECT_FALSE(hexcodec::check(text.data(), n, sum))
                    << n << " " << at << " " << static_cast<int>(c);
                EXPECT_FALSE(hexcodec::decode(text.data(), n, out.data(), sum))
                    << n << " " << at << " " << static_cast<int>(c);
            }
        }
    }
}

TEST(HexCodec, EncodesFourBytes) {
    std::mt19937 random(3);
    for (int k = 0; k < 2000; ++k) {
        const auto value = static_cast<std::uint32_t>(random());
        const std::vector<std::uint8_t> bytes{
            static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
        // Nine characters with a NUL at the end, so that the string read back holds exactly the
        // eight digits encode4 writes, highest byte first.
        char out[9] = "????????";
        hexcodec::encode4(value, out);
        EXPECT_EQ(std::string(out), hex_of(bytes, false));
    }
}

// A run read from its first 16 characters on: its first four bytes, and every length of it
// checked and summed as check() does, a bad character anywhere in or just past it.
TEST(HexCodec, RunFromItsFirstBlock) {
    const std::string bad("Gg/:\x80 \r\n\0", 9);
    for (std::size_t n = 1; n <= 60; ++n) {
        // Eight bytes more than are checked, so the first 16 characters are always there, and so
        // is the character just past the run.
        const auto bytes = random_bytes(n + 8, 50 + static_cast<unsigned>(n));
        const std::string text = mixed_hex_of(bytes);
        // The first four bytes read highest first, as first_bytes returns them.
        const std::uint32_t first = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                    std::uint32_t{bytes[2]} << 8 | bytes[3];
        EXPECT_EQ(hexcodec::HexRun(text.data()).first_bytes(), first);
        unsigned sum = 0;
        // HexRun's check takes a count of characters, 2n, where hexcodec::check takes bytes; its
        // sum is still wrapped to a byte.
        ASSERT_TRUE(hexcodec::HexRun(text.data()).check(2 * n, sum)) << n;
        std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + static_cast<long>(n));
        EXPECT_EQ(sum, sum_of(head) % 256) << n;
        // Positions run up to 2n itself, one past the checked run: a bad character there must not
        // fail the check, so only at == 2n expects true.
        for (std::size_t at = 0; at <= 2 * n && at < text.size(); ++at) {
            for (const char c : bad) {
                std::string spoilt = text;
                spoilt[at] = c;
                EXPECT_EQ(hexcodec::HexRun(spoilt.data()).check(2 * n, sum), at == 2 * n)
                    << n << " " << at << " " << static_cast<int>(c);
            }
        }
    }
}

TEST(HexCodec, EncodesUpperCase) {
    for (std::size_t n = 0; n <= 80; ++n) {
        const auto bytes = random_bytes(n, 100 + static_cast<unsigned>(n));
        std::string out(2 * n, '?');
        // encode returns the end of what it wrote, two upper-case digits per byte.
        EXPECT_EQ(hexcodec::encode(bytes.data(), n, out.data()), out.data() + 2 * n);
        EXPECT_EQ(out, hex_of(bytes, false));
    }
}

}  // namespace
