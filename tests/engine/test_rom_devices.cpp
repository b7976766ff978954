// ROM devices by name, the report's lines that name them, and a chip's bytes and file.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "talvane/chip_file.h"
#include "talvane/image_report.h"
#include "talvane/rom_devices.h"
#include "tests/engine/run_helper.h"

using talvane::chip_bytes;
using talvane::ChipFile;
using talvane::ChipLane;
using talvane::closest_rom_devices;
using talvane::filled_ranges;
using talvane::find_rom_device;
using talvane::image_figures;
using talvane::image_report;
using talvane::ImageFigures;
using talvane::parse_rom_size_or_device;
using talvane::rom_device_of_size;
using talvane::RomImage;

namespace talvane_test {
namespace {

// One K of ROM is 0x400 bytes, so 2 * K is the 2048 bytes of a 2716.
constexpr std::uint32_t K = 0x400;

// A name as a user gives it, and the part and size it names ("" and 0: none).
struct Named {
    const char* given;
    // The part is the bare name find_rom_device returns, in upper case without maker prefix or
    // suffix: "AT28C64B" gives "28C64".
    const char* part;
    std::uint32_t size;
};

// The rows cover maker prefixes, trailing letters and speed suffixes, lower case, and 16-bit
// parts, whose size is still in bytes: 27C1024 gives 128K. The last rows are names that must find
// nothing: a digit before the prefix, a digit after the number, a number outside the table, no
// number at all, and the empty name.
TEST(RomDevice, NamesWithPrefixesSuffixesAndAnyCase) {
    const Named table[] = {
        {"2716", "2716", 2 * K},
        {"2732", "2732", 4 * K},
        {"2764", "2764", 8 * K},
        {"27C64", "27C64", 8 * K},
        {"AT28C64B", "28C64", 8 * K},
        {"27128", "27128", 16 * K},
        {"27C256", "27C256", 32 * K},
        {"M27C256B", "27C256", 32 * K},
        {"m27c256b-10f1", "27C256", 32 * K},
        {"AT28C256", "28C256", 32 * K},
        {"D27256", "27256", 32 * K},
        {"W27C512", "27C512", 64 * K},
        {"27512", "27512", 64 * K},
        {"AT27C010", "27C010", 128 * K},
        {"AM29F010", "29F010", 128 * K},
        {"SST39SF010", "39SF010", 128 * K},
        {"sst39sf010a", "39SF010", 128 * K},
        {"27C020", "27C020", 256 * K},
        {"AM29F020", "29F020", 256 * K},
        {"39SF020", "39SF020", 256 * K},
        {"27C040", "27C040", 512 * K},
        {"MX29F040", "29F040", 512 * K},
        {"SST39SF040", "39SF040", 512 * K},
        {"27C080", "27C080", 1024 * K},
        {"M27C801", "27C801", 1024 * K},
        {"27C1024", "27C1024", 128 * K},
        {"27C2048", "27C2048", 256 * K},
        {"M27C4096", "27C4096", 512 * K},
        {"27C400", "27C400", 512 * K},
        {"M27C800", "27C800", 1024 * K},
        // Another digit after the number, a number that is none of the table's, or none.
        {"27C2560", "", 0},
        {"27C4001", "", 0},
        {"27C257", "", 0},
        {"1M27C256", "", 0},
        {"EPROM", "", 0},
        {"", "", 0},
    };
    for (const Named& n : table) {
        const talvane::RomDevice* d = find_rom_device(n.given);
        // A miss counts as the empty part and size 0, so the rows with "" and 0 expect a null
        // device.
        EXPECT_EQ(d == nullptr ? "" : d->name, std::string_view(n.part)) << n.given;
        EXPECT_EQ(d == nullptr ? 0 : d->size, n.size) << n.given;
    }
}

// A size spelt as a size is a size, whatever part has its digits; a part is a part.
TEST(RomDevice, SizeOrDevice) {
    // "64K" gives a size with no device behind it. "27c4096" gives the part's 512K and a device
    // marked wide. "27C257" and "3K" give nothing.
    const auto size = parse_rom_size_or_device("64K");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->size, 64 * K);
    EXPECT_EQ(size->device, nullptr);
    const auto part = parse_rom_size_or_device("27c4096");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->size, 512 * K);
    ASSERT_NE(part->device, nullptr);
    EXPECT_TRUE(part->device->wide);
    EXPECT_FALSE(parse_rom_size_or_device("27C257"));
    EXPECT_FALSE(parse_rom_size_or_device("3K"));
}

// The nearest candidate comes first. "x" still gets at most three names. rfind from position 0
// checks that the refusal text begins with the given name and its nearest part.
TEST(RomDevice, NearestNamesForAnUnknownOne) {
    const auto names = [](std::string_view given) {
        std::vector<std::string_view> out;
        for (const talvane::RomDevice* d : closest_rom_devices(given)) out.push_back(d->name);
        return out;
    };
    EXPECT_EQ(names("27C257").front(), "27C256");
    EXPECT_EQ(names("AT27C0100").front(), "27C010");
    EXPECT_EQ(names("SST39SF080").front(), "39SF010");
    EXPECT_LE(names("x").size(), 3u);
    EXPECT_EQ(talvane::rom_size_refusal("27C257").rfind("unknown ROM size or device 27C257 "
                                                        "(nearest: 27C256",
                                                        0),
              0u);
}

// Ten sizes, 2K, 4K and so on up to 1024K, each map to an 8-bit part that find_rom_device finds
// again by its own name. 1K maps to none.
TEST(RomDevice, OneEightBitPartForEachSizeFrom2K) {
    EXPECT_EQ(rom_device_of_size(1 * K), nullptr);
    for (std::uint32_t size = 2 * K; size <= 1024 * K; size *= 2) {
        const talvane::RomDevice* d = rom_device_of_size(size);
        ASSERT_NE(d, nullptr) << size;
        EXPECT_FALSE(d->wide);
        EXPECT_EQ(find_rom_device(d->name), d);
    }
}

// The ROM size line and the pair lines: the part named, a pair of it, the smallest parts that
// hold the file, and the sockets in either mode.
TEST(RomDevice, ReportLines) {
    // Two bytes at 0x20000 lie just past 128K, so the smallest ROM that holds them is 256K. That
    // is one 27C020 or a pair of 27C010.
    RomImage image;
    image.note_end_record();
    const std::uint8_t bytes[] = {1, 2};
    image.place(0x20000, bytes, 2);
    // Figures come from the image at the given size, then device, pair, swap and smallest-ROM
    // choice are set by hand. An even-chip file name is given only for a pair.
    const auto report = [&](std::uint32_t size, const char* part, bool pair, bool swapped,
                            bool smallest) {
        ImageFigures f = image_figures(image, filled_ranges(image), size);
        f.device = part == nullptr ? nullptr : find_rom_device(part);
        f.pair = pair;
        f.swapped = swapped;
        f.smallest_rom = smallest;
        f.even_file = pair ? "u1.HEX" : "";
        return image_report(f);
    };
    struct Case {
        std::string report;
        const char* size_line;
        const char* even_head;
        const char* odd_head;
    };
    // Each lane line gives half the ROM size, for a single part too (256K of 512K). Swapping
    // trades the data lines and chips between the even and odd lines.
    const Case cases[] = {
        {report(256 * K, nullptr, false, false, true),
         "ROM size: 256K (0x040000 bytes), the smallest that holds the file: one 27C020, or a "
         "pair of 27C010; --rom-size names your device's\n",
         "even bytes (D8–D15, EVEN/U chip, 128K): ", "odd bytes (D0–D7, ODD/L chip, 128K): "},
        {report(256 * K, "27c010", true, true, false),
         "ROM size: 256K (0x040000 bytes), a pair of 27C010\n",
         "even bytes (D0–D7, ODD/L chip, 128K): ", "odd bytes (D8–D15, EVEN/U chip, 128K): "},
        {report(512 * K, "SST39SF040", false, false, false),
         "ROM size: 512K (0x080000 bytes), 39SF040\n",
         "even bytes (D8–D15, EVEN/U chip, 256K): ", "odd bytes (D0–D7, ODD/L chip, 256K): "},
        {report(256 * K, nullptr, true, false, false),
         "ROM size: 256K (0x040000 bytes), a pair of 128K chips\n",
         "even bytes (D8–D15, EVEN/U chip, 128K): ", "odd bytes (D0–D7, ODD/L chip, 128K): "},
    };
    for (const Case& c : cases) {
        EXPECT_NE(c.report.find(c.size_line), std::string::npos) << c.report;
        EXPECT_NE(c.report.find(std::string("\n") + c.even_head), std::string::npos) << c.report;
        EXPECT_NE(c.report.find(std::string("\n") + c.odd_head), std::string::npos) << c.report;
    }
    // Only a pair names its even file, at the end of the even line just before the odd one. The
    // unpaired report has no "written to" at all.
    EXPECT_NE(cases[1].report.find(", written to u1.HEX\nodd bytes"), std::string::npos);
    EXPECT_EQ(cases[0].report.find("written to"), std::string::npos);
}

// Chip address = ROM address / 2: the even chip holds ROM bytes 0, 2, 4..., the odd one 1, 3,
// 5...; blank bytes FF.
TEST(ChipFile, BytesAndRawFile) {
    // Five bytes at ROM 0x100 to 0x104 all fall at chip address 0x80 onward. The even chip gets
    // 0x100, 0x102 and 0x104, then FF for the empty 0x106. The odd chip gets 0x101 and 0x103, then
    // FF twice.
    RomImage image;
    const std::uint8_t bytes[] = {0x10, 0x11, 0x12, 0x13, 0x14};
    image.place(0x100, bytes, 5);
    std::uint8_t even[4];
    std::uint8_t odd[4];
    chip_bytes(image, ChipLane::even, 0x80, 4, even);
    chip_bytes(image, ChipLane::odd, 0x80, 4, odd);
    EXPECT_EQ(std::vector<std::uint8_t>(even, even + 4),
              (std::vector<std::uint8_t>{0x10, 0x12, 0x14, 0xFF}));
    EXPECT_EQ(std::vector<std::uint8_t>(odd, odd + 4),
              (std::vector<std::uint8_t>{0x11, 0x13, 0xFF, 0xFF}));

    // Writing a 2K ROM gives a raw file of 1K, one chip's half, with no text around it. The odd
    // bytes sit at 0x80 and 0x81, and the blank at 0x82 reads FF.
    TempDir dir;
    const std::string path = (dir.path() / "odd.BIN").string();
    ChipFile chip(path, ChipLane::odd);
    ASSERT_TRUE(chip.open(dir.source())) << chip.why();
    ASSERT_TRUE(chip.write(image, 2 * K)) << chip.why();
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> got{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(got.size(), 1 * K);
    EXPECT_EQ(static_cast<std::uint8_t>(got[0x80]), 0x11);
    EXPECT_EQ(static_cast<std::uint8_t>(got[0x81]), 0x13);
    EXPECT_EQ(static_cast<std::uint8_t>(got[0x82]), 0xFF);
}

// A run that failed: the chip file is not made, and what stood under its name stays.
TEST(ChipFile, DroppedLeavesNothing) {
    // After drop, the ChipFile leaves no file in the folder once it goes out of scope, though open
    // had succeeded.
    TempDir dir;
    const std::string path = (dir.path() / "even.HEX").string();
    {
        ChipFile chip(path, ChipLane::even);
        ASSERT_TRUE(chip.open(dir.source())) << chip.why();
        chip.drop();
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace talvane_test
