#pragma once
// Where a destination's bytes go: the file its path names, and new names beside it.

#include <string>

// The path with its links followed to the file they name, dangling ones too.
std::string follow_links(std::string path);

// ".<name>.<16 random hex digits>" in the folder of `target`.
std::string hidden_name(const std::string& target);
