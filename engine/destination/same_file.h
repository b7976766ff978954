#pragma once
// The check both front ends make before a run: the destination must not name the source.

#include <string>

#include "engine/error_table.h"  // kSameFileMessage: what the user is told when it does

// Byte-equal paths, or two names of one existing file (links, "dir/./a.mot", and on
// Windows other letter case).
bool same_file(const std::string& a, const std::string& b);
