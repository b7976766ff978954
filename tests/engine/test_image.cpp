// The image report: what the written Intel HEX places, read back independently.

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <optional>

#include "talvane/convert.h"
#include "talvane/image_report.h"
#include "tests/engine/hex_image.h"
#include "tests/engine/param_names.h"
#include "tests/engine/records.h"
#include "tests/engine/run_helper.h"

using talvane::AddressRange;
using talvane::ConvertJob;
using talvane::ConvertMode;
using talvane::ConvertOutcome;
using talvane::default_rom_size;
using talvane::ErrCode;
using talvane::filled_ranges;
using talvane::image_figures;
using talvane::image_report;
using talvane::ImageFigures;
using talvane::kMaxRomSize;
using talvane::kMinRomSize;
using talvane::Level;
using talvane::parse_rom_size;
using talvane::rom_checksums;
using talvane::rom_size_error;
using talvane::rom_size_name;
using talvane::rom_sums;
using talvane::RomChecksums;
using talvane::RomImage;
using talvane::RomSums;

namespace talvane_test {
namespace {

using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The engine's log is gathered and then dropped.
ConvertOutcome run_convert(const ConvertJob& job) {
    std::string log;
    return convert_logged(job, log);
}

// Turns the engine's ranges into first/last pairs, so they can be compared with the ranges read
// back from the written file.
Ranges pairs(const std::vector<AddressRange>& ranges) {
    Ranges out;
    for (const AddressRange& r : ranges) out.emplace_back(r.first, r.last);
    return out;
}

// Merges addresses into runs in the order the container yields them: an address one past the
// current run's last extends it, and any other starts a new run. For example, 5, 6, 7, 9 give {5,
// 7} and {9, 9}.
Ranges ranges_of(const HexImage& image) {
    Ranges out;
    for (const auto& [at, value] : image.bytes) {
        if (!out.empty() && out.back().second + 1 == at) {
            out.back().second = at;
        } else {
            out.emplace_back(at, at);
        }
    }
    return out;
}

// One source and what each mode must make of it. ranges8 and ranges16 are the filled ranges,
// rom_size is the default size they imply, overlaps counts bytes written more than once, and
// end_record says whether the source holds an S8 or S9.
struct ImageCase {
    std::string name;
    std::vector<std::string> source;
    std::vector<std::string> source16;  // the 16BIT source where it differs
    Ranges ranges8;
    Ranges ranges16;
    std::uint32_t rom_size;
    std::uint64_t overlaps;
    bool end_record;
};

// Worked cases. OverlappingRecords counts 6: four bytes at 0x204–0x207, then two at 0x200–0x201.
// SparseAcrossPages ends at 0x0C1001, so its default size is 0x100000. S1SplitAtPageEnd puts 16
// bytes at 0xFFF8, running to 0x10007. OddLengthPadded ends one byte further in 16-bit mode, as
// its ranges16 show. NoData has only a header record, so it fills nothing and gets the 1K default.
const ImageCase kCases[] = {
    {"Contiguous",
     {srec(0, 0), srec(1, 0x0000, seq(16)), srec(1, 0x0010, seq(16, 0x20)),
      srec(1, 0x0020, seq(16, 0x40)), srec(9, 0)},
     {},
     {{0x000000, 0x00002F}},
     {{0x000000, 0x00002F}},
     0x400,
     0,
     true},
    {"SparseAcrossPages",
     {srec(1, 0x0100, seq(4)), srec(2, 0x010000, seq(8, 0x80)), srec(2, 0x0AFFF8, seq(16, 0x10)),
      srec(2, 0x0C1000, {0x55, 0xAA}), srec(8, 0)},
     {},
     {{0x000100, 0x000103}, {0x010000, 0x010007}, {0x0AFFF8, 0x0B0007}, {0x0C1000, 0x0C1001}},
     {{0x000100, 0x000103}, {0x010000, 0x010007}, {0x0AFFF8, 0x0B0007}, {0x0C1000, 0x0C1001}},
     0x100000,
     0,
     true},
    {"S1SplitAtPageEnd",
     {srec(1, 0xFFF8, seq(16)), srec(1, 0x0000, {1, 2})},
     {},
     {{0x000000, 0x000001}, {0x00FFF8, 0x010007}},
     {{0x000000, 0x000001}, {0x00FFF8, 0x010007}},
     0x20000,
     0,
     false},
    {"OverlappingRecords",
     {srec(1, 0x0200, seq(8)), srec(1, 0x0204, seq(8, 0x90)), srec(1, 0x0200, {0xEE, 0xEF})},
     {},
     {{0x000200, 0x00020B}},
     {{0x000200, 0x00020B}},
     0x400,
     6,
     false},
    {"SingleByteAtTop",
     {srec(2, 0x0FFFFF, {0xAB})},
     {srec(2, 0x0FFFFE, {0xAB})},
     {{0x0FFFFF, 0x0FFFFF}},
     {{0x0FFFFE, 0x0FFFFF}},
     0x100000,
     0,
     false},
    {"OddLengthPadded",
     {srec(1, 0x0400, seq(5)), srec(1, 0x0500, {0x77})},
     {},
     {{0x000400, 0x000404}, {0x000500, 0x000500}},
     {{0x000400, 0x000405}, {0x000500, 0x000501}},
     0x800,
     0,
     false},
    {"OddLengthAcrossPage",
     {srec(2, 0x01FFFA, seq(7, 0x31)), srec(8, 0)},
     {},
     {{0x01FFFA, 0x020000}},
     {{0x01FFFA, 0x020001}},
     0x40000,
     0,
     true},
    {"NoData", {srec(0, 0, {'h', 'd', 'r'}), srec(9, 0)}, {}, {}, {}, 0x400, 0, true},
};

class ImageReport : public testing::TestWithParam<std::tuple<ImageCase, Mode>> {
  protected:
    const ImageCase& row() const { return std::get<0>(GetParam()); }
    Mode mode() const { return std::get<1>(GetParam()); }
    // The 16-bit source is used only in 16-bit mode, and only when the case gives one.
    std::string source_text() const {
        return lines_text(mode() == Mode::bit16 && !row().source16.empty() ? row().source16
                                                                           : row().source);
    }
    TempDir dir;
};

TEST_P(ImageReport, MatchesTheWrittenHexReadIndependently) {
    write_file(dir.source(), source_text());
    const ConvertOutcome outcome = run_convert(
        {.source = dir.source(), .destination = dir.dest(), .mode = mode(), .collect_image = true});
    ASSERT_TRUE(outcome.succeeded()) << outcome.message;
    ASSERT_TRUE(outcome.image.has_value());
    const RomImage& image = *outcome.image;

    // The output is read back by the test's own reader, so the engine's image is checked against
    // what the file places, not against itself.
    const HexImage written = read_hex_image(read_file(dir.dest()));
    ASSERT_TRUE(written.well_formed);
    const std::vector<AddressRange> ranges = filled_ranges(image);
    EXPECT_EQ(pairs(ranges), ranges_of(written));
    EXPECT_EQ(pairs(ranges), mode() == Mode::bit8 ? row().ranges8 : row().ranges16);
    // Each byte the file places must be filled and equal in the image; together with the equal
    // ranges, both hold the same bytes.
    for (const auto& [at, value] : written.bytes) {
        ASSERT_TRUE(image.filled(at)) << at;
        ASSERT_EQ(image.byte(at), value) << at;
    }

    // The default size comes from the highest filled address, as the RomSize tests below show.
    const std::uint32_t size = default_rom_size(ranges);
    EXPECT_EQ(size, row().rom_size);
    const RomChecksums sums = rom_checksums(image, size);
    EXPECT_EQ(sums.sum, image_sum(written, size));
    EXPECT_EQ(sums.crc32, image_crc32(written, size));
    EXPECT_EQ(image.overlaps(), written.overlaps);
    EXPECT_EQ(image.overlaps(), row().overlaps);

    // Every device size that holds the image sums its own bytes, and so does each ROM of
    // the pair that holds its even and its odd bytes.
    for (std::uint32_t device = size; device <= kMaxRomSize; device *= 4) {
        // Devices grow fourfold from the default up to the largest size: from 1K they are 0x400,
        // 0x1000, 0x4000, 0x10000, 0x40000 and 0x100000.
        const RomChecksums c = rom_checksums(image, device);
        EXPECT_EQ(c.sum, image_sum(written, device)) << device;
        EXPECT_EQ(c.crc32, image_crc32(written, device)) << device;
        // The whole figures from rom_sums must equal rom_checksums; each half is checked against
        // the written bytes of that parity alone.
        const RomSums pair = rom_sums(image, device);
        EXPECT_EQ(pair.whole.sum, c.sum);
        EXPECT_EQ(pair.whole.crc32, c.crc32);
        EXPECT_EQ(pair.even.sum, image_sum(written, device, Lane::even)) << device;
        EXPECT_EQ(pair.even.crc32, image_crc32(written, device, Lane::even)) << device;
        EXPECT_EQ(pair.odd.sum, image_sum(written, device, Lane::odd)) << device;
        EXPECT_EQ(pair.odd.crc32, image_crc32(written, device, Lane::odd)) << device;
    }
    // An end record in the source is one in the output.
    EXPECT_EQ(image.has_end_record(), written.end_record);
    EXPECT_EQ(image.has_end_record(), row().end_record);
}

// The same job run with and without collecting the image must write the same bytes and count the
// same lines.
TEST_P(ImageReport, CollectingChangesNoByteOfTheOutput) {
    write_file(dir.source(), source_text());
    const ConvertOutcome plain =
        run_convert({.source = dir.source(), .destination = dir.dest(), .mode = mode()});
    ASSERT_TRUE(plain.succeeded());
    EXPECT_FALSE(plain.image.has_value());
    const std::string hex = read_file(dir.dest());
    // The first output is removed, so the second run's file cannot be the first one left in place.
    std::filesystem::remove(dir.dest());
    const ConvertOutcome with_image = run_convert(
        {.source = dir.source(), .destination = dir.dest(), .mode = mode(), .collect_image = true});
    ASSERT_TRUE(with_image.succeeded());
    EXPECT_EQ(read_file(dir.dest()), hex);
    EXPECT_EQ(with_image.lines, plain.lines);
}

TEST_P(ImageReport, WithoutDestinationNothingIsWritten) {
    write_file(dir.source(), source_text());
    // With no destination the run still succeeds and collects its image.
    const ConvertOutcome outcome = run_convert({.source = dir.source(),
                                                .destination = std::nullopt,
                                                .mode = mode(),
                                                .collect_image = true});
    ASSERT_TRUE(outcome.succeeded()) << outcome.message;
    ASSERT_TRUE(outcome.image.has_value());
    EXPECT_EQ(pairs(filled_ranges(*outcome.image)),
              mode() == Mode::bit8 ? row().ranges8 : row().ranges16);
    // Only the source file, in.mot, may be left in the folder: no output and no new file.
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::filesystem::path>{"in.mot"});
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageReport,
                         testing::Combine(testing::ValuesIn(kCases), kBothModes), ParamName());

class ImageOutcome : public ModeTest {};

TEST_P(ImageOutcome, FailedRunHasNoImage) {
    // The second record's bad checksum names its address, 0010; no image is kept, and both lines
    // were counted.
    write_file(dir.source(), lines_text({srec(1, 0, seq(4)), srec_bad_sum(1, 0x10, {1})}));
    const ConvertOutcome outcome = run_convert(
        {.source = dir.source(), .destination = dir.dest(), .mode = mode(), .collect_image = true});
    EXPECT_EQ(outcome.message, "** 310 CHECK SUM ERROR(0010)");
    EXPECT_FALSE(outcome.image.has_value());
    EXPECT_EQ(outcome.lines, 2);
}

TEST_P(ImageOutcome, MissingSourceCountsNoLines) {
    const ConvertOutcome outcome = run_convert({.source = dir.file("missing.mot"),
                                                .destination = dir.dest(),
                                                .mode = mode(),
                                                .collect_image = true});
    // A missing source counts no lines at all, which lines_counted reports.
    EXPECT_EQ(outcome.message, "** 302 FILE NOT FOUND(" + dir.file("missing.mot") + ")");
    EXPECT_FALSE(outcome.lines_counted);
    EXPECT_FALSE(outcome.image.has_value());
}

// A ROM smaller than the image fails the run at its end like any level-2 fault, whether or
// not the image is kept: no destination, an older one deleted; a kept image stays for the
// report.
TEST_P(ImageOutcome, ImageBeyondTheRomFailsTheRunAndKeepsTheImage) {
    // The image fills 0x000–0x00F and 0x500–0x503, so a 1K ROM (0x000–0x3FF) cannot hold it: the
    // detail names 1K and the last address, 000503.
    write_file(dir.source(),
               lines_text({srec(1, 0x0000, seq(16)), srec(1, 0x0500, seq(4)), srec(9, 0)}));
    // Run both with and without the image; the older destination is written again each pass, so
    // each pass shows it removed.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "image kept" : "image not kept");
        write_file(dir.dest(), ":00000001FF\n");  // Intel HEX: removed
        ConvertJob job{.source = dir.source(),
                       .destination = dir.dest(),
                       .mode = mode(),
                       .collect_image = keep,
                       .rom_size = 0x400};
        std::string log;
        ConvertOutcome outcome = convert_logged(job, log);
        EXPECT_EQ(outcome.message, "** ROM SIZE ERROR(1K: IMAGE ENDS AT 000503)");
        EXPECT_EQ(outcome.code, ErrCode::rom_size);
        // All three lines were read, since the size is judged only once the image is complete.
        EXPECT_EQ(outcome.lines, 3);
        EXPECT_TRUE(
            log.ends_with("\n** ROM SIZE ERROR(1K: IMAGE ENDS AT 000503)\n\n"
                          "OBJECT CONVERTER ABORT\n"))
            << log;
        ASSERT_EQ(outcome.image.has_value(), keep);
        if (keep) {
            EXPECT_EQ(pairs(filled_ranges(*outcome.image)),
                      (Ranges{{0x0000, 0x000F}, {0x0500, 0x0503}}));
        }
        std::vector<std::filesystem::path> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            left.push_back(entry.path().filename());
        // The older destination is gone, and no new file is left behind.
        EXPECT_EQ(left, std::vector<std::filesystem::path>{"in.mot"});

        // 2K holds 0x503, so the same job now succeeds and writes the destination.
        job.rom_size = 0x800;
        outcome = run_convert(job);
        EXPECT_TRUE(outcome.succeeded()) << outcome.message;
        EXPECT_EQ(outcome.image.has_value(), keep);
        EXPECT_TRUE(std::filesystem::exists(dir.dest()));
    }
}

// The ROM size a job names must be a power of two from 1K to 1M: any other ends the run
// before the destination is touched, with a code of its own.
TEST_P(ImageOutcome, RomSizeOtherThanAPowerOfTwoFrom1KTo1MIsRefused) {
    write_file(dir.source(), lines_text({srec(1, 0x0000, seq(16)), srec(9, 0)}));
    write_file(dir.dest(), "older output\n");
    // 1000 is not a power of two, 0x200 is below 1K, 0x401 is one past a power, 0x200000 is above
    // 1M, and 0xFFFFFFFF is the largest value.
    for (const std::uint32_t size : {1000u, 0x200u, 0x401u, 0x200000u, 0xFFFFFFFFu}) {
        ConvertJob job{.source = dir.source(), .destination = dir.dest(), .mode = mode()};
        job.collect_image = true;
        job.rom_size = size;
        const ConvertOutcome outcome = run_convert(job);
        EXPECT_EQ(outcome.code, ErrCode::rom_size_invalid) << size;
        EXPECT_EQ(outcome.level, Level::stop) << size;
        // The detail is the size in decimal, as the job gave it.
        EXPECT_EQ(outcome.detail, std::to_string(size));
        EXPECT_EQ(outcome.message, "** INVALID ROM SIZE(" + std::to_string(size) + ")");
        EXPECT_FALSE(outcome.image.has_value()) << size;
        // The older destination keeps its bytes.
        EXPECT_EQ(read_file(dir.dest()), "older output\n") << size;
    }
    // Both ends of the range are accepted; these runs give no destination.
    for (const std::uint32_t size : {0x400u, 0x100000u}) {
        const ConvertOutcome outcome = run_convert(
            {.source = dir.source(), .mode = mode(), .collect_image = true, .rom_size = size});
        EXPECT_TRUE(outcome.succeeded()) << size << " " << outcome.message;
    }
}

// The ROM size error's detail is what its message names in parentheses.
TEST_P(ImageOutcome, RomSizeErrorNamesItsDetail) {
    // Four bytes at 0x500 end the image at 0x503, past a 1K ROM.
    write_file(dir.source(), lines_text({srec(1, 0x0500, seq(4)), srec(9, 0)}));
    const ConvertOutcome outcome = run_convert(
        {.source = dir.source(), .mode = mode(), .collect_image = true, .rom_size = 0x400});
    EXPECT_EQ(outcome.code, ErrCode::rom_size);
    // A size that is too small stops the run and deletes the destination, where an invalid size
    // only stops it.
    EXPECT_EQ(outcome.level, Level::stop_and_delete);
    EXPECT_EQ(outcome.detail, "1K: IMAGE ENDS AT 000503");
    EXPECT_EQ(outcome.message, "** ROM SIZE ERROR(" + outcome.detail + ")");
}

INSTANTIATE_TEST_SUITE_P(Modes, ImageOutcome, kBothModes, ParamName());

TEST(ImageReportText, RangesSizeChecksumsPairAndWarnings) {
    TempDir dir;
    // The second record rewrites 0x002–0x003 with 5 and 6, which gives the overlap warning; there
    // is no S8 or S9, which gives the end-record warning.
    write_file(dir.source(), lines_text({srec(1, 0x0000, {1, 2, 3, 4}), srec(1, 0x0002, {5, 6})}));
    const ConvertOutcome outcome = run_convert({.source = dir.source(),
                                                .destination = dir.dest(),
                                                .mode = ConvertMode::bit8,
                                                .collect_image = true});
    ASSERT_TRUE(outcome.image.has_value());
    const std::vector<AddressRange> ranges = filled_ranges(*outcome.image);
    // Worked sums: 1020 blank bytes × 0xFF + 1 + 2 + 5 + 6 = 260114 = 0x3F812, and the 16-bit
    // figure is its low half. The even half is 510 × 255 + 1 + 5 = 0x1FC08, and the odd half is
    // 510 × 255 + 2 + 6 = 0x1FC0A.
    EXPECT_EQ(image_report(*outcome.image, ranges, default_rom_size(ranges)),
              "ranges:\n"
              "  000000-000003  4 bytes\n"
              "filled: 4 bytes in 1 range\n"
              "ROM size: 1K (0x000400 bytes)\n"
              "checksum: 0x0003F812 (16-bit 0xF812), blank bytes FF\n"
              "CRC-32: 0xDED3F3CB\n"
              "even bytes (D8–D15, EVEN/U chip, 512 bytes): checksum 0x0001FC08 (16-bit 0xFC08), "
              "CRC-32 0x31DB5B3A\n"
              "odd bytes (D0–D7, ODD/L chip, 512 bytes): checksum 0x0001FC0A (16-bit 0xFC0A), "
              "CRC-32 0x23DEA7AD\n"
              "warning: 2 bytes written more than once\n"
              "warning: no end record (S8/S9): the source may be cut short\n");
    // At 1M the same bytes are summed with all the blank bytes of the larger device.
    const std::string device = image_report(*outcome.image, ranges, 0x100000);
    EXPECT_NE(device.find("ROM size: 1M (0x100000 bytes)\n"
                          "checksum: 0x0FEFFC12 (16-bit 0xFC12), blank bytes FF\n"
                          "CRC-32: 0x4C067C8F\n"
                          "even bytes (D8–D15, EVEN/U chip, 512K): checksum 0x07F7FE08 (16-bit "
                          "0xFE08), CRC-32 0xE1CCC058\n"
                          "odd bytes (D0–D7, ODD/L chip, 512K): checksum 0x07F7FE0A (16-bit "
                          "0xFE0A), CRC-32 0xC186AF11\n"),
              std::string::npos)
        << device;
}

TEST(ImageReportText, EmptyImage) {
    RomImage image;
    image.note_end_record();
    // 1024 × 0xFF = 0x3FC00, and each half is 512 × 0xFF = 0x1FE00; with an end record and no
    // overlaps there is no warning.
    EXPECT_EQ(image_report(image, {}, kMinRomSize),
              "ranges: none\n"
              "filled: 0 bytes in 0 ranges\n"
              "ROM size: 1K (0x000400 bytes)\n"
              "checksum: 0x0003FC00 (16-bit 0xFC00), blank bytes FF\n"
              "CRC-32: 0xB83AFFF4\n"
              "even bytes (D8–D15, EVEN/U chip, 512 bytes): checksum 0x0001FE00 (16-bit 0xFE00), "
              "CRC-32 0xBD7BC39F\n"
              "odd bytes (D0–D7, ODD/L chip, 512 bytes): checksum 0x0001FE00 (16-bit 0xFE00), "
              "CRC-32 0xBD7BC39F\n");
}

// One byte is "1 byte"; filled addresses beyond the device are named from the first to the
// last, with how many of them are filled.
TEST(ImageReportText, SingularsAndWhatLiesAboveTheRom) {
    RomImage image;
    image.note_end_record();
    image.place_byte(0x3FF, 0x12);
    // The same address written twice counts one overlap. 0x3FF is odd, so only the odd half
    // changes: 511 × 255 + 0x12 = 0x1FD13.
    image.place_byte(0x3FF, 0x12);
    EXPECT_EQ(image_report(image, filled_ranges(image), kMinRomSize),
              "ranges:\n"
              "  0003FF-0003FF  1 byte\n"
              "filled: 1 byte in 1 range\n"
              "ROM size: 1K (0x000400 bytes)\n"
              "checksum: 0x0003FB13 (16-bit 0xFB13), blank bytes FF\n"
              "CRC-32: 0x66816131\n"
              "even bytes (D8–D15, EVEN/U chip, 512 bytes): checksum 0x0001FE00 (16-bit 0xFE00), "
              "CRC-32 0xBD7BC39F\n"
              "odd bytes (D0–D7, ODD/L chip, 512 bytes): checksum 0x0001FD13 (16-bit 0xFD13), "
              "CRC-32 0x63C05D5A\n"
              "warning: 1 byte written more than once\n");
    EXPECT_EQ(rom_size_error(image, kMinRomSize), std::nullopt);

    // 0x400 and the 16 bytes at 0x800–0x80F lie above a 1K device: one range, 0x400–0x80F, with 17
    // bytes filled. The checksum stays 0x3FB13 because they are not summed.
    image.place_byte(0x400, 0x34);
    const std::vector<std::uint8_t> block(16, 0x56);
    image.place(0x800, block.data(), block.size());
    const ImageFigures figures = image_figures(image, filled_ranges(image), kMinRomSize);
    ASSERT_TRUE(figures.above.has_value());
    EXPECT_EQ(pairs({*figures.above}), (Ranges{{0x400, 0x80F}}));
    EXPECT_EQ(figures.above_filled, 17u);
    const std::string report = image_report(figures);
    EXPECT_NE(report.find("ROM size: 1K (0x000400 bytes)\n"
                          "error: 000400-00080F lies above the ROM (17 bytes filled)\n"
                          "checksum: 0x0003FB13"),
              std::string::npos)
        << report;
    EXPECT_EQ(rom_size_error(image, kMinRomSize), "** ROM SIZE ERROR(1K: IMAGE ENDS AT 00080F)");
    // 4K holds 0x80F, and a size of zero yields no error.
    EXPECT_EQ(rom_size_error(image, 0x1000), std::nullopt);
    EXPECT_EQ(rom_size_error(image, 0), std::nullopt);
    EXPECT_FALSE(image_figures(image, filled_ranges(image), 0x1000).above.has_value());
}

// The sums and CRC-32s against those of the device's bytes laid out one by one: filled ranges
// at even and odd addresses, blank runs shorter and longer than the blocks kept of them.
TEST(ImageSums, MatchTheBytesLaidOut) {
    // The cases include an empty image, a single byte, blanks at each edge, ranges meeting at page
    // ends, and a last range wholly above its 1K device, which leaves the device all blank.
    const std::vector<std::pair<Ranges, std::uint32_t>> cases = {
        {{}, 0x400},
        {{{0, 0}}, 0x400},
        {{{1, 0x3FF}}, 0x400},
        {{{3, 8}, {0x21, 0x4000}}, 0x10000},
        {{{0x7FFF, 0x8000}, {0x4C001, 0x4C0FE}}, 0x80000},
        {{{0, 0xFFFFE}}, 0x100000},
        {{{0x12345, 0x12345}, {0xFFFFF, 0xFFFFF}}, 0x100000},
        {{{0x1000, 0x13FF}}, 0x400},  // above the device
    };
    for (const auto& [ranges, size] : cases) {
        RomImage image;
        std::vector<std::uint8_t> device(size, RomImage::kBlank);
        for (const auto& [first, last] : ranges) {
            std::vector<std::uint8_t> bytes(last - first + 1);
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<std::uint8_t>((first + i) * 7 + (first + i) / 253);
            image.place(first, bytes.data(), bytes.size());
            // Only addresses below the device size are laid out.
            for (std::uint32_t at = first; at <= last && at < size; ++at)
                device[at] = bytes[at - first];
        }
        // half[0] takes even addresses and half[1] odd ones; expected[0] is the whole device,
        // expected[1] the even half and expected[2] the odd half.
        std::vector<std::uint8_t> half[2];
        RomChecksums expected[3];
        for (std::uint32_t at = 0; at < size; ++at) {
            half[at % 2].push_back(device[at]);
            expected[0].sum += device[at];
            expected[1 + at % 2].sum += device[at];
        }
        // zlib's crc32 started from 0 gives the plain CRC-32 of the bytes.
        expected[0].crc32 = static_cast<std::uint32_t>(crc32(0L, device.data(), size));
        for (int k = 0; k < 2; ++k) {
            expected[1 + k].crc32 = static_cast<std::uint32_t>(
                crc32(0L, half[k].data(), static_cast<uInt>(half[k].size())));
        }
        const RomSums sums = rom_sums(image, size);
        const RomChecksums* got[] = {&sums.whole, &sums.even, &sums.odd};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(got[k]->sum, expected[k].sum) << size << " " << k;
            EXPECT_EQ(got[k]->crc32, expected[k].crc32) << size << " " << k;
        }
        std::vector<std::uint8_t> copied(size);
        // copy must give the same layout, blanks included.
        image.copy(0, size, copied.data());
        EXPECT_EQ(copied, device) << size;
    }
}

TEST(RomImageFill, RangesAcrossWordsAndOverlapsCountedOnce) {
    RomImage image;
    const std::vector<std::uint8_t> data(200, 0x5A);
    // Byte 63 and bytes 64–65 join across the boundary at 64 into one range, 63–65.
    image.place(63, data.data(), 1);
    image.place(64, data.data(), 2);
    image.place(100, data.data(), 130);
    // 100–109 rewritten three more times counts 10 overlaps, not 30: a byte counts once however
    // often it is rewritten.
    for (int k = 0; k < 3; ++k) image.place(100, data.data(), 10);  // three times more
    image.place_byte(RomImage::kSize - 1, 0);
    EXPECT_EQ(pairs(filled_ranges(image)),
              (Ranges{{63, 65}, {100, 229}, {RomImage::kSize - 1, RomImage::kSize - 1}}));
    EXPECT_EQ(image.overlaps(), 10u);
    EXPECT_EQ(image.byte(62), RomImage::kBlank);
    EXPECT_EQ(image.byte(63), 0x5A);
    EXPECT_EQ(image.byte(RomImage::kSize - 1), 0x00);
    // find from 230 for a filled byte reaches the last one; a search for a blank byte past the
    // last address returns kSize.
    EXPECT_EQ(image.find(230, true), RomImage::kSize - 1);
    EXPECT_EQ(image.find(RomImage::kSize - 1, false), RomImage::kSize);

    // Long ranges over whole words written before in part: only those bytes count, once.
    RomImage spans;
    spans.place(300, data.data(), 5);
    spans.place(640, data.data(), 64);  // a whole word
    spans.place(256, data.data(), 200);
    spans.place(600, data.data(), 200);
    // The first 200-byte range covers 300–304, which counts 5, and the range at 600 covers the
    // whole word at 640–703, which counts 64.
    EXPECT_EQ(spans.overlaps(), 5u + 64u);
    spans.place(256, data.data(), 200);
    // Writing 256–455 again counts only its 195 bytes not yet counted; 300–304 already were.
    EXPECT_EQ(spans.overlaps(), 5u + 64u + 195u);
    EXPECT_EQ(pairs(filled_ranges(spans)), (Ranges{{256, 455}, {600, 799}}));

    RomImage full;
    const std::vector<std::uint8_t> block(0x10000, 0x11);
    // 64K blocks fill every address, which must give a single range and a sum of 0x11 for each
    // byte.
    for (std::uint32_t at = 0; at < RomImage::kSize; at += 0x10000)
        full.place(at, block.data(), block.size());
    EXPECT_EQ(pairs(filled_ranges(full)), (Ranges{{0, RomImage::kSize - 1}}));
    EXPECT_EQ(rom_checksums(full, RomImage::kSize).sum, 0x11u * RomImage::kSize);
}

struct SizeCase {
    const char* text;
    std::optional<std::uint32_t> size;
};

// Decimal, hex with a 0x or 0X prefix, or a whole number with K or M in either case; the value
// must be a power of two from 1K to 1M. Leading spaces, a trailing B or h, K after hex, and values
// too large to hold are all refused.
TEST(RomSize, ParsesPowersOfTwoFrom1KTo1M) {
    const SizeCase cases[] = {
        {"1024", 0x400},
        {"65536", 0x10000},
        {"1048576", 0x100000},
        {"0x400", 0x400},
        {"0x10000", 0x10000},
        {"0X10000", 0x10000},
        {"0x0ffff", std::nullopt},
        {"0x100000", 0x100000},
        {"0x00100000", 0x100000},
        {"0xfFfF", std::nullopt},
        {"0x200000", std::nullopt},
        {"0x200", std::nullopt},
        {"512", std::nullopt},
        {"2097152", std::nullopt},
        {"65535", std::nullopt},
        {"0x", std::nullopt},
        {"0x1K", std::nullopt},
        {"0x10000K", std::nullopt},
        {"10000h", std::nullopt},
        {"99999999999", std::nullopt},
        {"0xFFFFFFFFFFFF", std::nullopt},
        {"0", std::nullopt},
        {"1K", 0x400},
        {"1k", 0x400},
        {"64K", 0x10000},
        {"512K", 0x80000},
        {"1M", 0x100000},
        {"1024K", 0x100000},
        {"1m", 0x100000},
        {"2M", std::nullopt},
        {"2048K", std::nullopt},
        {"3K", std::nullopt},
        {"0K", std::nullopt},
        {"K", std::nullopt},
        {"", std::nullopt},
        {"-1K", std::nullopt},
        {"64KB", std::nullopt},
        {"99999999999K", std::nullopt},
        {" 1K", std::nullopt},
    };
    for (const SizeCase& c : cases) EXPECT_EQ(parse_rom_size(c.text), c.size) << c.text;
    EXPECT_EQ(rom_size_name(0x400), "1K");
    EXPECT_EQ(rom_size_name(0x80000), "512K");
    EXPECT_EQ(rom_size_name(0x100000), "1M");
}

TEST(RomSize, DefaultHoldsTheHighestAddress) {
    // The smallest power of two, at least 1K, that holds the last address: 0x3FF needs 0x400, and
    // 0x400 needs 0x800.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0x0, 0x400},      {0x3FF, 0x400},     {0x400, 0x800},
        {0xFFFF, 0x10000}, {0x10000, 0x20000}, {0xFFFFF, 0x100000},
    };
    // With no ranges the size is the 1K minimum.
    EXPECT_EQ(default_rom_size({}), 0x400u);
    for (const auto& [last, size] : cases)
        EXPECT_EQ(default_rom_size({{0, 0}, {last, last}}), size) << last;
}

}  // namespace
}  // namespace talvane_test
