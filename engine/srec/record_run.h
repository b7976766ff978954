#pragma once
// Runs of records that convert alone: plain S1 or S2 records, checksums right, that go out
// as one data line each in the segment in force. Each is read, checked and copied to its
// Intel HEX line in one pass, record after record in one loop built for the widest
// instructions the processor has.

#include <cstddef>
#include <cstdint>

#include "engine/hex/digit_pass.h"

namespace talvane {

// Which records a run takes.
struct RunRule {
    bool s1 = false;  // S1 records: page 0 is in force
    bool s2 = false;  // S2 records of `page`, which is in force
    std::uint32_t page = 0;
};

struct RunTaken {
    std::size_t chars = 0;  // of the text taken, line ends included
    std::int32_t lines = 0;
    char* out = nullptr;      // the end of the lines written
    std::uint16_t types = 0;  // bit n: an Sn record was taken
};

// Takes records from the start of `text` while they keep the rule and no record runs past
// the end of its page (swapped, also while they start on a word or hold no data), as long as
// a longest record and its line end stand in what is left; writes their Intel HEX lines from
// `out` as long as the next line starts no later than `out_limit`. kPassSlack characters
// past `text` + `size` must be readable, and a longest line and kPassSlack more writable from
// `out_limit`.
using RecordRun = RunTaken (*)(const char* text, std::size_t size, char* out, const char* out_limit,
                               const RunRule& rule);

RecordRun record_run(hexcodec::Order order, hexcodec::Width width = hexcodec::widest());

}  // namespace talvane
