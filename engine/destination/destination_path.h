#pragma once
// Where a destination's bytes go: the file its path names, and new names beside it.

#include <cstddef>
#include <string>
#include <string_view>

namespace talvane {

// The path with its links followed to the file they name, dangling ones too.
std::string follow_links(std::string path);

// ".<name>.<16 random hex digits>" in the folder of `target`, within `name_limit` bytes: a
// long name is shortened on a character boundary (UTF-8).
std::string hidden_name(const std::string& target, std::size_t name_limit);

// The one hidden name an unnamed new file takes for its move over the destination, under the
// folder's lock: a run killed in between leaves no other, so a folder without it needs no sweep.
std::string commit_name(const std::string& target, std::size_t name_limit);
// True when `entry` (a name in the folder of `target`) is one of the names hidden_name gives.
bool is_hidden_name_of(std::string_view entry, const std::string& target, std::size_t name_limit);

}  // namespace talvane
