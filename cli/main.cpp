// mot2hex: converts a Motorola S-record file into an Intel HEX file from the command line.

#include <getopt.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console.h"
#include "hints.h"
#include "talvane/chip_file.h"
#include "talvane/convert.h"
#include "talvane/front_end.h"
#include "talvane/image_report.h"
#include "talvane/rom_devices.h"
#include "terminal.h"

using talvane::AddressRange;
using talvane::ChipFile;
using talvane::ChipLane;
using talvane::convert;
using talvane::ConvertJob;
using talvane::ConvertMode;
using talvane::ConvertOutcome;
using talvane::default_rom_size;
using talvane::ErrCode;
using talvane::filled_ranges;
using talvane::image_figures;
using talvane::image_report;
using talvane::ImageFigures;
using talvane::kSameFileMessage;
using talvane::kSwappedMessage;
using talvane::log_text;
using talvane::parse_rom_size_or_device;
using talvane::rom_size_refusal;
using talvane::RomDevice;
using talvane::run_streams;
using talvane::RunSignals;
using talvane::RunStreams;
using talvane::same_file;
using talvane::text_stream;

namespace {

constexpr char kUsage[] =
    "usage: mot2hex [--16bit] SOURCE DESTINATION\n"
    "       mot2hex [--16bit] --info [--rom-size SIZE] SOURCE [DESTINATION]\n"
    "       mot2hex [--16bit] [--info] [--rom-size SIZE [--pair]] [--even FILE]\n"
    "               [--odd FILE] SOURCE [DESTINATION]\n"
    "  Converts a Motorola S-record file (S0, S1, S2, S8, S9) into Intel HEX, in\n"
    "  8BIT mode (every byte keeps its address) unless --16bit is given.\n"
    "  S3, S5 and S7 records are refused; srec_cat writes an S5 record unless its\n"
    "  output is given -disable=data-count.\n"
    "  --16bit     swap the two bytes of every 16-bit word (16BIT mode)\n"
    "  --info      after the log, report the image: filled ranges, ROM size, checksum\n"
    "              (32-bit sum, blank bytes FF) and CRC-32, of the whole ROM and of\n"
    "              its even and odd bytes as the two ROMs of a pair; without\n"
    "              DESTINATION nothing is written\n"
    "  --rom-size SIZE|DEVICE  the ROM the checksums cover: a power of two from 1K\n"
    "              to 1M (64K, 1M, 65536 or 0x10000), or a device such as 27C256,\n"
    "              M27C256B, SST39SF010, 27C4096 (its number counts kilobits: a\n"
    "              27C256 is 32K); default: the smallest that holds the image, at\n"
    "              least 1K; an image that does not fit fails the run\n"
    "  --pair      the size or device is one chip's of two: a 16-bit bus with two\n"
    "              8-bit chips (--pair --rom-size 27C256 sums a 64K ROM)\n"
    "  --even FILE, --odd FILE  write each chip of the pair (the bytes at even or\n"
    "              odd addresses, chip address = ROM address / 2) after a\n"
    "              successful run: FILE.bin a whole chip, blank FF, else Intel HEX\n"
    "  Two 8-bit chips on a 68000's 16-bit bus: convert in 8BIT (no --16bit); the\n"
    "  even chip goes in the D8-D15 (EVEN/U) socket, the odd one in D0-D7 (ODD/L).\n"
    "  --sync      a new DESTINATION too is on disk when the run ends, and survives\n"
    "              a power cut (a replaced one always is)\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "  A SOURCE of - is standard input, a DESTINATION of - standard output.\n"
    "Examples: mot2hex prog.mot prog.HEX\n"
    "  mot2hex --info --pair --rom-size 27C256 --even u1.bin --odd u2.bin a.mot a.HEX\n"
    "The converter's log goes to standard output (to standard error when standard\n"
    "output is the destination). On failure the error message and a line with its\n"
    "cause go to standard error; the last line of standard error is the status.\n"
    "Records are never mixed with text.\n"
    "DESTINATION is replaced only when the conversion succeeds, keeping its owner,\n"
    "group, permission bits (never wider), ACL and extended attributes. An existing\n"
    "S-record file is never written (SOURCE and DESTINATION swapped?), and a failed\n"
    "run deletes the older DESTINATION it found only if it holds Intel HEX text or\n"
    "nothing. A DESTINATION that cannot be replaced is staged in TMPDIR (else /tmp)\n"
    "and copied in at the end. Every signal that ends a process leaves DESTINATION\n"
    "as it was; a signal ignored at the start stays ignored. man mot2hex tells the\n"
    "whole contract: descriptors, runs on one file, what is decided at the start.\n"
    "--even and --odd are written as DESTINATION is, only when the run succeeds.\n"
    "Exit status: 0 converted, 1 conversion failed or refused, 2 usage error,\n"
    "128+N ended by signal N, the destination as it was.\n";

// The window's status text, the last line on `text` (nowhere when nullptr); the count is
// left out where the window shows none. Returns the exit status.
int status(std::FILE* text, std::optional<std::int32_t> lines, bool converted) {
    if (text != nullptr) {
        if (lines) std::fprintf(text, "%d行 ", *lines);
        std::fprintf(text, "%s\n", converted ? "変換終了" : "変換異常終了");
    }
    return converted ? 0 : 1;
}

// One line of our own on `text`, after the converter's.
void tell(std::FILE* text, const std::string& line) {
    if (text != nullptr) std::fprintf(text, "mot2hex: %s\n", line.c_str());
}

// The message, why, and the status go to `text`; nowhere when it is nullptr.
int refuse_same_file(std::FILE* text, bool stream_is_source) {
    if (text != nullptr) std::fprintf(text, "%s\n", kSameFileMessage);
    tell(text, same_file_hint(stream_is_source));
    return status(text, std::nullopt, false);
}

// The destination is an S-record file: the window's message, a hint in English, the status.
int refuse_swapped(std::FILE* text) {
    if (text != nullptr) std::fprintf(text, "%s\n", kSwappedMessage);
    tell(text,
         "DESTINATION holds S-records and is left as it is; were SOURCE and DESTINATION "
         "given the wrong way round?");
    return status(text, std::nullopt, false);
}

int usage_error(const std::string& why) {
    std::fprintf(stderr, "mot2hex: %s; try 'mot2hex --help'\n", why.c_str());
    return 2;
}

// An unknown option, with the known one it may have meant.
int unknown_option(std::string_view given) {
    std::string why = "unknown option " + std::string(given);
    if (is_eight_bit_option(given))
        why.append(" (8BIT is the default: leave the option out)");
    else if (const auto meant = nearest_option(given))
        why.append(" (did you mean ").append(*meant).append("?)");
    return usage_error(why);
}

// A word of one dash and several letters ("-16bit") is no option here: getopt would read it
// as the short options "-1", "-6"... The only short option is -h.
std::optional<std::string_view> single_dash_word(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        if (arg == "--rom-size" || arg == "--even" || arg == "--odd") ++i;  // its value follows
        if (arg.size() > 2 && arg[0] == '-' && arg[1] != '-' &&
            arg.find_first_not_of('h', 1) != std::string_view::npos)
            return arg;
    }
    return std::nullopt;
}

struct Options {
    bool wide = false;
    bool info = false;
    bool pair = false;
    bool sync = false;
    std::optional<std::uint32_t> rom_size;  // the whole ROM's
    const RomDevice* device = nullptr;      // the part --rom-size named
    const char* even = nullptr;             // the chip files
    const char* odd = nullptr;
    std::vector<const char*> paths;

    bool chips() const { return even != nullptr || odd != nullptr; }
};

enum LongOnly { kWide = 256, kInfo, kRomSize, kVersion, kPair, kEven, kOdd, kSync };

// A size as a user spells one (digits, then at most a unit: "64K", "64KB", "1MiB", or 0x and
// hex digits): its fault is the size's, not a device's name.
bool size_like(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string_view::npos;
    const std::size_t unit = text.find_first_not_of("0123456789");
    return unit != 0 && (unit == std::string_view::npos ||
                         text.find_first_not_of("KkMmIiBb", unit) == std::string_view::npos);
}

// --rom-size and --pair into the ROM's size; an exit status when they are refused.
std::optional<int> read_rom_size(const char* text, Options& options) {
    const auto choice = parse_rom_size_or_device(text);
    if (!choice && size_like(text)) {
        return usage_error("ROM size " + std::string(text) +
                           ": give a power of two from 1K to 1M, written as 64K, 1M, 65536 "
                           "or 0x10000, or a device such as 27C256");
    }
    if (!choice) return usage_error(rom_size_refusal(text));
    options.device = choice->device;
    options.rom_size = choice->size;
    if (!options.pair) return std::nullopt;
    if (choice->device != nullptr && choice->device->wide) {
        return usage_error("--pair takes an 8-bit part; " + std::string(choice->device->name) +
                           " is 16 bits wide and alone on a 16-bit bus: leave --pair out");
    }
    if (choice->size > talvane::kMaxRomSize / 2) {
        return usage_error("a pair of " + std::string(text) + " is " +
                           talvane::rom_size_name(2 * choice->size) + ": at most 1M in all");
    }
    options.rom_size = 2 * choice->size;
    return std::nullopt;
}

// --even, --odd, SOURCE and DESTINATION: four files, one chip file each.
std::optional<int> check_chip_paths(const Options& options) {
    const auto one_file = [](const char* a, const char* b) {
        return a != nullptr && b != nullptr && talvane::names_one_file(a, b);
    };
    if (one_file(options.even, options.odd)) return usage_error("--even and --odd name one file");
    const char* const destination = options.paths.size() == 2 ? options.paths[1] : nullptr;
    for (const auto& [option, path] : {std::pair{"--even", options.even}, {"--odd", options.odd}}) {
        if (path != nullptr && path[0] == '\0')
            return usage_error(std::string(option) + " empty path");
        if (one_file(path, options.paths[0]))
            return usage_error(std::string(option) +
                               " names SOURCE; a chip file is never the source");
        if (one_file(path, destination))
            return usage_error(std::string(option) +
                               " names DESTINATION; give each chip a file of its own");
    }
    return std::nullopt;
}

// Tells what getopt_long refused (it answered `answer`): an unknown option, a value given to an
// option that takes none (optopt then names that option's value; glibc answers '?', MinGW's
// getopt_long ':'), or --rom-size without a value (':').
int refused(int answer, char** argv) {
    if (answer == '?' && optopt > 0 && optopt < kWide && optopt != 'h')
        return unknown_option(std::string("-") + static_cast<char>(optopt));
    const std::string_view arg = argv[optind - 1];
    const auto equals = arg.find('=');
    if (optopt != 0 && equals != std::string_view::npos)
        return usage_error(std::string(arg.substr(0, equals)) + " takes no value");
    if (answer == ':') return usage_error(std::string(arg) + " needs a value");
    return unknown_option(arg);
}

// Reads the command line into `options`; returns an exit status when the program ends here
// (help, version, usage error).
std::optional<int> parse_options(int argc, char** argv, Options& options) {
    static const option kLong[] = {
        {"16bit", no_argument, nullptr, kWide},
        {"info", no_argument, nullptr, kInfo},
        {"rom-size", required_argument, nullptr, kRomSize},
        {"pair", no_argument, nullptr, kPair},
        {"even", required_argument, nullptr, kEven},
        {"odd", required_argument, nullptr, kOdd},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {"sync", no_argument, nullptr, kSync},
        {nullptr, 0, nullptr, 0},
    };
    if (const auto word = single_dash_word(argc, argv)) return unknown_option(*word);
    const char* rom_size = nullptr;
    opterr = 0;  // the faults are told below, in one line each
    for (int c; (c = getopt_long(argc, argv, ":h", kLong, nullptr)) != -1;) {
        switch (c) {
            case 'h':
                std::fputs(kUsage, stdout);
                return 0;
            case kVersion:
                std::puts("mot2hex (Talvane ROM Tool) " TALVANE_VERSION);
                return 0;
            case kWide:
                options.wide = true;
                break;
            case kInfo:
                options.info = true;
                break;
            case kSync:
                options.sync = true;
                break;
            case kRomSize:
                if (rom_size != nullptr) return usage_error("--rom-size given twice");
                rom_size = optarg;
                break;
            case kPair:
                options.pair = true;
                break;
            case kEven:
                if (options.even != nullptr) return usage_error("--even given twice");
                options.even = optarg;
                break;
            case kOdd:
                if (options.odd != nullptr) return usage_error("--odd given twice");
                options.odd = optarg;
                break;
            default:
                return refused(c, argv);
        }
    }
    options.paths.assign(argv + optind, argv + argc);
    const bool image = options.info || options.chips();
    if (rom_size != nullptr) {
        if (!image) return usage_error("--rom-size needs --info, --even or --odd");
        if (const auto refused = read_rom_size(rom_size, options)) return refused;
    } else if (options.pair) {
        return usage_error("--pair needs --rom-size: the size or device of one chip");
    }
    const std::size_t n = options.paths.size();
    if (n > 2) return usage_error("too many arguments");
    if (n != 2 && !(image && n == 1)) {
        return usage_error(image ? "SOURCE is required" : "SOURCE and DESTINATION are required");
    }
    for (const char* path : options.paths) {
        if (path[0] == '\0') return usage_error("empty path");
    }
    return check_chip_paths(options);
}

}  // namespace

int main(int argc, char** argv) {
    open_closed_streams();
    use_utf8_console();
    Options options;
    if (const auto ended = parse_options(argc, argv, options)) return *ended;

    ConvertJob job{.source = options.paths[0],
                   .destination = std::nullopt,
                   .mode = options.wide ? ConvertMode::bit16 : ConvertMode::bit8,
                   .collect_image = options.info || options.chips(),
                   .log = stdout,
                   .rom_size = options.rom_size.value_or(0),
                   .sync = options.sync};
    if (options.paths.size() == 2) job.destination = options.paths[1];
    // Standard error, or standard output when standard error is the destination; never a
    // stream that is the source.
    const RunStreams streams = run_streams(job);
    std::FILE* const text = text_stream(stderr, streams);
    std::FILE* const log = text_stream(job.log, streams);
    // A refused run writes no record: its message may go to the destination's stream.
    std::FILE* const refusal = text_stream(stderr, {.destination = {}, .source = streams.source});
    if (streams.source.any() || (job.destination && same_file(job.source, *job.destination))) {
        return refuse_same_file(refusal, streams.source.any());
    }

    // Made before the conversion: a chip file that cannot be made or is refused stops the run
    // before anything is written.
    std::vector<std::unique_ptr<ChipFile>> chips;
    for (const auto& [path, lane] :
         {std::pair{options.even, ChipLane::even}, {options.odd, ChipLane::odd}}) {
        if (path == nullptr) continue;
        chips.push_back(std::make_unique<ChipFile>(path, lane));
        if (!chips.back()->open(job.source)) {
            tell(text, std::string(lane == ChipLane::even ? "--even " : "--odd ") + path + ": " +
                           chips.back()->why() + "; nothing was written");
            return status(text, std::nullopt, false);
        }
    }

    // Of static storage: a signal may come while the program ends.
    static RunSignals signals;
    job.run_signals = &signals;
    handle_signals(signals);
    const ConvertOutcome outcome = convert(job);
    std::fflush(stdout);
    // Found the same only once both were open.
    if (outcome.code == ErrCode::same_file) return refuse_same_file(refusal, false);
    // Never onto the destination's stream: that is the S-record file.
    if (outcome.code == ErrCode::swapped) return refuse_swapped(text);
    if (!outcome.succeeded()) {
        // Where the log and the text show on one terminal, the log has shown the message.
        if (text != nullptr && !same_terminal(log, text))
            std::fprintf(text, "%s\n", outcome.message.c_str());
        if (const auto hint = failure_hint(outcome, job)) tell(text, *hint);
    } else if (const auto warning = cut_off_warning(outcome)) {
        tell(text, *warning);
    }
    // After a run whose image passes the ROM too, with the range that lies above it.
    bool chips_written = true;
    if (outcome.image) {
        std::vector<AddressRange> ranges = filled_ranges(*outcome.image);
        const std::uint32_t size = options.rom_size.value_or(default_rom_size(ranges));
        ImageFigures figures = image_figures(*outcome.image, std::move(ranges), size);
        figures.smallest_rom = !options.rom_size;
        figures.device = options.device;
        figures.pair = options.pair;
        figures.swapped = options.wide;
        // Only after a conversion that succeeded.
        for (const auto& chip : chips) {
            const bool even = chip->lane() == ChipLane::even;
            if (!outcome.succeeded()) {
                chip->drop();
            } else if (chip->write(*outcome.image, size)) {
                (even ? figures.even_file : figures.odd_file) = chip->path();
            } else {
                chips_written = false;
                tell(text,
                     std::string(even ? "--even " : "--odd ") + chip->path() + ": " + chip->why());
            }
        }
        if (options.info) log_text(log, "\n" + image_report(figures));
    }
    return status(text, outcome.lines, outcome.succeeded() && chips_written);
}
