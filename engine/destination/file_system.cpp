// What both platforms' file systems share: what a file holds by its first bytes, the hidden
// names of new files, and the source's identity.

#include "engine/destination/file_system.h"

#include <cinttypes>
#include <cstdio>
#include <random>

#include "engine/hex/hex_field.h"
#include "talvane/native_path.h"

namespace talvane::destination_fs {

namespace {

constexpr std::size_t kSuffixChars = 16;
constexpr char kDigits[] = "0123456789abcdef";

// "." + the target's name, cut to leave room for "." and the suffix, + ".".
std::string hidden_prefix(const std::string& target, std::size_t name_limit) {
    std::string name = narrow_path(native_path(target).filename());
    if (name.empty() || name == "." || name == "..") name = "HEX";
    std::size_t cut = name_limit > kSuffixChars + 3 ? name_limit - kSuffixChars - 2 : 1;
    // Not inside a character: UTF-8 continuation bytes are 10xxxxxx.
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    if (cut < name.size()) name.resize(cut);
    return "." + name + ".";
}

std::string in_folder_of(const std::string& target, const std::string& name) {
    return narrow_path(native_path(target).parent_path() / native_path(name));
}

}  // namespace

std::ptrdiff_t content_start(const char* head, std::ptrdiff_t got, bool file_start) {
    std::ptrdiff_t at = 0;
    if (file_start && got >= 3 && head[0] == '\xEF' && head[1] == '\xBB' && head[2] == '\xBF')
        at = 3;
    while (at < got && std::string_view("\n\r \t").find(head[at]) != std::string_view::npos) ++at;
    return at;
}

// An S-record starts "S", a record type digit and the two hex digits of its count, after a
// UTF-8 byte order mark and blank lines, as editors leave them; Intel HEX text starts ":" and a
// hex digit.
Content classify_content(const char* head, std::ptrdiff_t got) {
    const auto hex = [](char c) {
        return (hexfield::kValue[static_cast<unsigned char>(c)] & hexfield::kNotHex) == 0;
    };
    if (got < 0) return Content::unreadable;
    if (got == 0) return Content::empty;
    if (got >= 2 && head[0] == ':' && hex(head[1])) return Content::intel_hex;
    const std::ptrdiff_t at = content_start(head, got, true);
    const char* s = head + at;
    if (got - at >= 4 && s[0] == 'S' && s[1] >= '0' && s[1] <= '9' && hex(s[2]) && hex(s[3]))
        return Content::s_record;
    return Content::other;
}

std::string hidden_name(const std::string& target, std::size_t name_limit) {
    // One generator a thread: runs on several threads name their files at once.
    thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[kSuffixChars + 1];
    std::snprintf(suffix, sizeof suffix, "%016" PRIx64, std::uint64_t{random()});
    return in_folder_of(target, hidden_prefix(target, name_limit) + suffix);
}

std::string commit_name(const std::string& target, std::size_t name_limit) {
    return in_folder_of(target, hidden_prefix(target, name_limit) + std::string(kSuffixChars, '0'));
}

bool is_hidden_name_of(std::string_view entry, const std::string& target, std::size_t name_limit) {
    // The looks that need no prefix first: most names in a folder fail them. A prefix holds
    // at least ".", a character and ".".
    if (entry.size() < 3 + kSuffixChars || entry[0] != '.' ||
        entry.substr(entry.size() - kSuffixChars).find_first_not_of(kDigits) !=
            std::string_view::npos)
        return false;
    const std::string prefix = hidden_prefix(target, name_limit);
    return entry.size() == prefix.size() + kSuffixChars && entry.starts_with(prefix);
}

bool is_source_id(const FileId& id, std::FILE* source) {
    FileId open;
    return source != nullptr && descriptor_id(fileno(source), open) && same_id(open, id);
}

bool is_open_source(int fd, std::FILE* source) {
    FileId open;
    return descriptor_id(fd, open) && is_source_id(open, source);
}

}  // namespace talvane::destination_fs
