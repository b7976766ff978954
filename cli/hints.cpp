/*
 * Turns a conversion's outcome and its job into at most one extra English line. failure_hint
 * switches on the error code and hands the record, type, system and destination cases to helpers,
 * each naming the line. cut_off_warning looks at whether any data and end records were seen.
 * nearest_option and is_eight_bit_option strip a mistyped option down to its bare name and compare
 * it with the known long options, using an edit distance that ignores letter case. No function
 * keeps state, so they may be called in any order.
 */
#include "hints.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "talvane/front_end.h"
#include "talvane/image_report.h"

using talvane::AddressRange;
using talvane::ConvertJob;
using talvane::ConvertOutcome;
using talvane::default_rom_size;
using talvane::ErrCode;
using talvane::filled_ranges;
using talvane::narrow_path;
using talvane::native_path;
using talvane::rom_size_name;

namespace {

#ifdef _WIN32
// Appended to the system's message only when the error is EACCES.
constexpr char kCheckPermissions[] = ": check its permissions";
#else
constexpr char kCheckPermissions[] = ": check its permissions (ls -l)";
#endif

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

std::string at_line(std::int32_t line) {
    return "line " + std::to_string(line);
}

// Why line `line` is not an S-record, from its first characters.
std::string format_hint(std::int32_t line, const std::string& start) {
    // An empty start means the line had no characters at all.
    if (start.empty()) return at_line(line) + " is empty: an S-record file has no empty line";
    // A ':' first shows that the file is Intel HEX given as the source; any other first letter but
    // 'S' is not an S-record.
    if (start[0] == ':') {
        return at_line(line) +
               " begins with ':' as Intel HEX does: already a .HEX file? SOURCE is the .mot file";
    }
    if (start[0] != 'S') return at_line(line) + " does not begin with 'S': not an S-record";
    return at_line(line) +
           " is not a whole S-record: too short for its byte count, a field that is not hex, or "
           "more than blanks after its checksum";
}

// What to do about a record type that is not converted, where srec_cat rewrites it.
std::string type_hint(std::int32_t line, const std::string& type) {
    // failure_hint passes outcome.lines + 1 for this code, so `line` here names the refused
    // record's own line.
    const std::string at = at_line(line) + ": ";
    if (type == "S5" || type == "S6") {
        return at + "an " + type +
               " count record: srec_cat IN -o OUT.mot -disable=data-count writes the file "
               "without them";
    }
    if (type == "S3") {
        return at +
               "an S3 record, of a 32-bit address: addresses up to 0xFFFFFF fit S2 records, "
               "which srec_cat IN -o OUT.mot -address-length=3 writes";
    }
    if (type == "S7") {
        return at +
               "an S7 end record, of a 32-bit address: srec_cat IN -o OUT.mot "
               "-address-length=3 writes S8 instead";
    }
    return at + "only S0, S1, S2, S8 and S9 records are understood (see mot2hex --help)";
}

// What the system said, where it says more than the path: too many files open, no memory.
std::optional<std::string> system_hint(int error_number) {
    // EMFILE is this process's descriptor limit and ENFILE the system's; both point to ulimit -n.
    if (error_number == EMFILE || error_number == ENFILE)
        return "too many open files: raise ulimit -n";
    if (error_number == ENOMEM) return "not enough memory";
    return std::nullopt;
}

// Why the destination cannot be written: a folder given for the file, or its place.
std::string open_hint(const ConvertJob& job, int error_number) {
    if (const auto hint = system_hint(error_number)) return *hint;
    // With no destination, the empty path is not a folder, so the generic message below is chosen.
    const std::string destination = job.destination.value_or("");
    std::error_code error;
    // The error_code form answers false where the path is missing or cannot be checked, instead of
    // throwing.
    if (!std::filesystem::is_directory(native_path(destination), error)) {
        return "cannot write " + quoted(destination) +
               ": check that its folder exists and that you may write there";
    }
    // The suggested file is named after the source's stem, or "out" for standard input: source
    // fw/prog.mot with destination build suggests build/prog.HEX.
    const std::string stem =
        job.source == "-" ? "out" : narrow_path(native_path(job.source).stem());
    return quoted(destination) + " is a folder: DESTINATION is the .HEX file to write (e.g. " +
           narrow_path(native_path(destination) / native_path(stem + ".HEX")) + ")";
}

// Edit distance, letter case ignored.
std::size_t distance(std::string_view a, std::string_view b) {
    // A single-row Levenshtein distance: row holds the previous row's distances, and diagonal
    // keeps the value at j - 1 before it is overwritten.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            // The minimum of deletion, insertion and substitution, where substitution costs 0 when
            // the letters match, ignoring case: "romsize" against "rom-size" is 1.
            const std::size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + !same});
            diagonal = row[j];
            row[j] = next;
        }
    }
    return row[b.size()];
}

}  // namespace

std::optional<std::string> failure_hint(const ConvertOutcome& outcome, const ConvertJob& job) {
    const std::string source = quoted(job.source);
    const std::int32_t line = outcome.lines;
    switch (outcome.code) {
        case ErrCode::not_found:
            // An error number of 0 means the system gave no reason, so the message says all that
            // is known.
            if (outcome.error_number == 0) return std::nullopt;
            if (const auto hint = system_hint(outcome.error_number))
                return "cannot open " + source + ": " + *hint;
            return "cannot open " + source + ": " + std::strerror(outcome.error_number) +
                   (outcome.error_number == EACCES ? kCheckPermissions : "");
        case ErrCode::read:
            // EISDIR is tested before the zero check, since a folder given as the source has its
            // own hint.
            if (outcome.error_number == EISDIR)
                return source + " is a folder: SOURCE is an S-record file";
            if (outcome.error_number == 0) return std::nullopt;
            return "cannot read " + source + ": " + std::strerror(outcome.error_number);
        case ErrCode::open:
            return open_hint(job, outcome.error_number);
        case ErrCode::memory:
            return "not enough memory: the destination is as it was";
        case ErrCode::format:
            return format_hint(line, outcome.line_start);
        case ErrCode::type:
            return type_hint(line + 1, outcome.detail);
        case ErrCode::sum:
            return at_line(line) + ": the record's last two digits do not match its bytes";
        case ErrCode::range:
            return at_line(line) +
                   ": its data pass 0xFFFFF, the highest address Intel HEX segments reach";
        case ErrCode::odd:
            return at_line(line) + ": in 16BIT mode a data record starts at an even address";
        case ErrCode::rom_size: {
            // The size hint needs a collected image with at least one filled range. It suggests
            // the smallest size default_rom_size finds for those ranges, and names the last filled
            // address.
            if (!outcome.image) return std::nullopt;
            const std::vector<AddressRange> ranges = filled_ranges(*outcome.image);
            if (ranges.empty()) return std::nullopt;
            char end[16];
            // Six hex digits cover the 0xFFFFF limit, for example 0x01FFFF.
            std::snprintf(end, sizeof end, "0x%06X", static_cast<unsigned>(ranges.back().last));
            return std::string("the file fills addresses up to ") + end + ": give --rom-size " +
                   rom_size_name(default_rom_size(ranges)) +
                   " or more (a pair's two chips together), or leave --rom-size out";
        }
        default:
            return std::nullopt;
    }
}

std::string same_file_hint(bool stream_is_source) {
    // Chooses between a standard stream redirected onto the source and two paths that name one
    // file.
    if (stream_is_source) {
        return "standard output or standard error is redirected onto SOURCE: nothing was "
               "written; redirect it elsewhere";
    }
    return "SOURCE and DESTINATION are the same file: nothing was written; name another "
           "DESTINATION";
}

std::optional<std::string> cut_off_warning(const ConvertOutcome& outcome) {
    const bool data = outcome.had_data_record();
    const bool end = outcome.had_end_record();
    // No data record and no end record together suggest an empty or truncated source, so this case
    // gets its own warning and is tested first.
    if (!data && !end) {
        return "warning: the source has no data record (S1/S2) and no end record (S8/S9): "
               "empty or cut short? The .HEX is empty";
    }
    if (!data) return "warning: the source has no data record (S1/S2): the .HEX holds no data";
    if (!end) {
        return "warning: no end record (S8/S9): the source may be cut short; the .HEX has no "
               "end-of-file record";
    }
    return std::nullopt;
}

bool is_eight_bit_option(std::string_view given) {
    // Drops any "=value", the leading dashes, then every inner dash, and lowercases the rest:
    // "--8-Bit=x" becomes "8bit".
    given = given.substr(0, given.find('='));
    given.remove_prefix(std::min(given.find_first_not_of('-'), given.size()));
    std::string bare;
    for (const char c : given)
        if (c != '-') bare += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return bare == "8bit";
}

std::optional<std::string_view> nearest_option(std::string_view given) {
    static constexpr std::array<std::string_view, 9> kKnown = {"--16bit", "--info", "--rom-size",
                                                               "--pair",  "--even", "--odd",
                                                               "--sync",  "--help", "--version"};
    given = given.substr(0, given.find('='));
    const std::string_view bare =
        given.substr(std::min(given.find_first_not_of('-'), given.size()));
    std::optional<std::string_view> best;
    std::size_t best_distance = 0;
    for (const std::string_view known : kKnown) {
        // known.substr(2) drops the "--", so bare names are compared. best is set on the first
        // pass and kept only on a strictly smaller distance, so ties go to the earlier name.
        const std::size_t d = distance(bare, known.substr(2));
        if (!best || d < best_distance) {
            best = known;
            best_distance = d;
        }
    }
    // The start of a name ("-16", "--rom"), two characters or more.
    if (bare.size() >= 2) {
        // A bare name of two or more characters that begins a known name exactly returns the first
        // such name in list order: "-16" gives "--16bit" and "rom" gives "--rom-size".
        for (const std::string_view known : kKnown)
            if (distance(bare, known.substr(2, bare.size())) == 0) return known;
    }
    // A third of the name may be wrong, at least two characters.
    if (best_distance > std::max<std::size_t>(2, (best->size() - 2) / 3)) return std::nullopt;
    return best;
}
