#pragma once
// The checks both front ends make before a run: the destination must not name the source, nor
// an S-record file (the arguments given the wrong way round).

#include <string>

#include "engine/error_table.h"  // kSameFileMessage, kSwappedMessage: what the user is told when it does

// Byte-equal paths, or two names of one existing file (links, "dir/./a.mot", and on
// Windows other letter case).
bool same_file(const std::string& a, const std::string& b);

// True when `path` names an existing regular file whose first line is an S-record ("S", a
// record type digit, two hex digits). The run checks again when it opens the destination.
bool holds_s_records(const std::string& path);
