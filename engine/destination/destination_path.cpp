#include "engine/destination/destination_path.h"

#include <cstdint>
#include <filesystem>
#include <random>
#include <system_error>

#include "talvane/native_path.h"

namespace talvane {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSuffixChars = 16;
constexpr char kDigits[] = "0123456789abcdef";

// "." + the target's name, cut to leave room for "." and the suffix, + ".".
std::string hidden_prefix(const std::string& target, std::size_t name_limit) {
    std::string name = narrow_path(native_path(target).filename());
    if (name.empty() || name == "." || name == "..") name = "HEX";
    const std::size_t room = name_limit > kSuffixChars + 3 ? name_limit - kSuffixChars - 2 : 1;
    if (name.size() > room) {
        std::size_t cut = room;
        // Not inside a character: UTF-8 continuation bytes are 10xxxxxx.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return "." + name + ".";
}

}  // namespace

std::string follow_links(std::string path) {
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(native_path(path), ec); ++hops) {
        fs::path target = fs::read_symlink(native_path(path), ec);
        if (ec) break;
        if (target.is_relative()) target = native_path(path).parent_path() / target;
        path = narrow_path(target);
    }
    return path;
}

std::string hidden_name(const std::string& target, std::size_t name_limit) {
    // One generator a thread: runs on several threads name their files at once.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string suffix(kSuffixChars, '0');
    for (std::uint64_t r = random(); char& c : suffix) {
        c = kDigits[r & 0xF];
        r >>= 4;
    }
    return narrow_path(native_path(target).parent_path() /
                       native_path(hidden_prefix(target, name_limit) + suffix));
}

std::string commit_name(const std::string& target, std::size_t name_limit) {
    return narrow_path(
        native_path(target).parent_path() /
        native_path(hidden_prefix(target, name_limit) + std::string(kSuffixChars, '0')));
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

}  // namespace talvane
