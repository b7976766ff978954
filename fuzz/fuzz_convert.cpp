// Runs both conversion modes on arbitrary bytes as the source. After every run either the
// run succeeded and the destination is well-formed Intel HEX that loads the source's data
// where they belong, or the run failed with a code of the error table (not 301) and its
// message, and left no destination.
// Only 16BIT refuses a data record at an odd address (312); 8BIT must convert it.

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "talvane/convert.h"
#include "talvane/error_table.h"
#include "talvane/image_report.h"
#include "tests/engine/ihex_reader.h"

using talvane::AddressRange;
using talvane::convert;
using talvane::ConvertMode;
using talvane::ConvertOutcome;
using talvane::e_tbl;
using talvane::err_tbl;
using talvane::ErrCode;
using talvane::filled_ranges;
using talvane::RomImage;

namespace {

std::string g_dir;
std::string g_src;
std::string g_dst;

[[noreturn]] void fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz_convert: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

// The loaded bytes: absolute address and value, in the order loaded.
using Image = talvane_test::Loads;

struct Expected {
    Image image8;
    Image image16;
    int lines = 0;
    int ends = 0;      // S8 and S9 records
    bool odd = false;  // a data record at an odd address
};

int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A fixed-width field read like formatted hex input: leading blanks, digits of either
// case up to the first non-digit.
int field(std::string_view line, std::size_t pos, std::size_t width) {
    std::size_t i = pos;
    const std::size_t end = pos + width;
    while (i < end && std::strchr(" \t\n\v\f\r", line[i]) != nullptr && line[i] != '\0') ++i;
    int value = -1;
    for (; i < end && digit(line[i]) >= 0; ++i)
        value = (value < 0 ? 0 : value * 16) + digit(line[i]);
    return value;
}

void add_words(Image& image, std::uint32_t at, const std::uint8_t* d, std::size_t n) {
    for (std::size_t k = 0; k < n; k += 2) {
        const bool last_odd = k + 1 == n;
        image.emplace_back(at + k, last_odd ? 0 : d[k + 1]);
        image.emplace_back(at + k + 1, d[k]);
    }
}

// What a successful run must load, from a source the engine accepted.
Expected expect(std::string_view text) {
    Expected e;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // LF, CR LF and a lone CR end a line.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++pos;
        ++e.lines;
        if (line.size() < 4) fail("accepted a short line", line);
        const char type = line[1];
        if (type == '8' || type == '9') ++e.ends;
        if (type != '1' && type != '2') continue;
        const bool paged = type == '2';
        const int ll = field(line, 2, 2);
        const int page = paged ? field(line, 4, 2) : 0;
        const int address = field(line, paged ? 6 : 4, 4);
        const std::size_t first = paged ? 10 : 8;
        const int n = ll - (paged ? 4 : 3);
        if (ll < 0 || page < 0 || address < 0 || n < 0) fail("accepted a bad record", line);
        std::vector<std::uint8_t> d(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            d[static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(field(line, first + 2 * static_cast<std::size_t>(i), 2));
        }
        if (n > 0 && (address & 1) != 0) e.odd = true;
        const std::uint32_t at =
            static_cast<std::uint32_t>(page) << 16 | static_cast<std::uint32_t>(address);
        for (std::size_t i = 0; i < d.size(); ++i) {
            e.image8.emplace_back(at + static_cast<std::uint32_t>(i), d[i]);
        }
        // 16BIT: a record that crosses a page end is written as two records.
        const std::size_t head =
            std::min<std::size_t>(d.size(), 0x10000u - static_cast<std::uint32_t>(address));
        add_words(e.image16, at, d.data(), head);
        add_words(e.image16, at + static_cast<std::uint32_t>(head), d.data() + head,
                  d.size() - head);
    }
    return e;
}

// The bytes a well-formed Intel HEX destination loads, and its count of end-of-file records.
Image load_ihex(const std::string& text, int& ends) {
    talvane_test::IhexRead read = talvane_test::read_ihex(text, "\n");
    if (!read.problem.empty()) fail("not well-formed Intel HEX", read.problem);
    ends = read.ends;
    return std::move(read.loads);
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names in the work folder other than the source (and the destination when allowed).
void check_folder(bool destination_allowed) {
    DIR* d = opendir(g_dir.c_str());
    if (d == nullptr) fail("work folder vanished", g_dir);
    while (const dirent* e = readdir(d)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == ".." || name == "src.mot") continue;
        if (destination_allowed && name == "dst.HEX") continue;
        closedir(d);
        fail("unexpected file left behind", name);
    }
    closedir(d);
}

// Runs the job and checks what it leaves; returns the outcome.
ConvertOutcome run_and_check(ConvertMode mode) {
    ConvertOutcome outcome = convert({.source = g_src,
                                      .destination = g_dst,
                                      .mode = mode,
                                      .collect_image = true,
                                      .log = nullptr});
    if (outcome.succeeded()) {
        check_folder(true);
        if (!std::filesystem::is_regular_file(g_dst)) fail("success without a destination");
        if (!outcome.message.empty()) fail("success with a message", outcome.message);
        return outcome;
    }
    const auto entry = std::find_if(std::begin(e_tbl), std::end(e_tbl),
                                    [&](const err_tbl& e) { return e.code == outcome.code; });
    if (entry == std::end(e_tbl) || entry->code == ErrCode::param) {
        fail("not a code a run reports", outcome.message);
    }
    // The message begins with the code's number, whatever the mode's wording.
    if (outcome.message.rfind(std::string(entry->message).substr(0, 7), 0) != 0) {
        fail("message and code differ", outcome.message);
    }
    if (outcome.level != entry->level) fail("level", outcome.message);
    if (outcome.code == ErrCode::format &&
        outcome.message != "** 307 ILLEGAL FILE FORMAT(" + g_src + ")") {
        fail("307 text", outcome.message);
    }
    if (outcome.image) fail("a failed run kept an image", outcome.message);
    check_folder(false);
    return outcome;
}

// The image a successful run kept holds what the source's writes leave, the later one
// winning, and counts the addresses written more than once.
void check_image(const std::optional<RomImage>& kept, const Image& writes, const char* mode) {
    if (!kept) fail("no image kept", mode);
    std::map<std::uint32_t, std::uint8_t> last;
    std::set<std::uint32_t> twice;
    for (const auto& [at, value] : writes) {
        if (last.count(at) != 0) twice.insert(at);
        last[at] = value;
    }
    if (kept->overlaps() != twice.size()) fail("image overlaps", mode);
    std::size_t filled = 0;
    for (const AddressRange& r : filled_ranges(*kept)) filled += r.bytes();
    if (filled != last.size()) fail("image filled bytes", mode);
    for (const auto& [at, value] : last) {
        if (!kept->filled(at) || kept->byte(at) != value) fail("image byte", mode);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    base += "/talvane-fuzz-XXXXXX";
    if (mkdtemp(base.data()) == nullptr) fail("mkdtemp", base);
    g_dir = base;
    g_src = g_dir + "/src.mot";
    g_dst = g_dir + "/dst.HEX";
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_dir, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::remove(g_dst.c_str());
    {
        std::FILE* f = std::fopen(g_src.c_str(), "wb");
        if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
            fail("cannot write the source", g_src);
        }
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The 16BIT run goes second and so also replaces the 8BIT run's destination.
    const ConvertOutcome run8 = run_and_check(ConvertMode::bit8);
    const std::string hex8 = run8.succeeded() ? read_all(g_dst) : std::string();
    const ConvertOutcome run16 = run_and_check(ConvertMode::bit16);
    const bool odd16 = run16.code == ErrCode::odd;
    if (run8.code == ErrCode::odd) fail("8BIT refused an odd address");
    if (odd16) {
        // 8BIT goes on past the odd address: it converts, or fails at a later line.
        if (!run8.succeeded() && run8.lines < run16.lines)
            fail("8BIT stopped before the odd address");
    } else {
        if (run8.code != run16.code)
            fail("the modes disagree", run8.message + " / " + run16.message);
        if (run16.lines != run8.lines) fail("the modes count lines differently");
    }
    if (!run8.succeeded()) return 0;

    const Expected e = expect(text);
    if (run8.lines != e.lines) fail("line count", std::to_string(run8.lines));
    int ends = 0;
    if (load_ihex(hex8, ends) != e.image8) fail("8BIT image differs from the source");
    if (ends != e.ends) fail("8BIT end-of-file records");
    check_image(run8.image, e.image8, "8BIT");
    if (odd16 != e.odd) fail(e.odd ? "16BIT accepted an odd address" : "16BIT refused with 312");
    if (odd16) return 0;
    if (load_ihex(read_all(g_dst), ends) != e.image16) fail("16BIT image differs");
    if (ends != e.ends) fail("16BIT end-of-file records");
    check_image(run16.image, e.image16, "16BIT");
    return 0;
}
