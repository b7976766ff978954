#pragma once
// The window's conversion job: the caller fills the two paths, calls one entry function and
// reads the outcome. Process-wide, so one run at a time; convert() (convert.h) takes jobs of
// their own, on any thread.

#include <cstdint>
#include <memory>
#include <string>

#include "talvane/rom_image.h"

extern std::string sfilename;        // source path
extern std::string dfilename;        // destination path
extern std::string cmesage;          // first error message of the last run; empty: no error
extern std::int32_t g_m_nLineCount;  // source lines handled by the last run

void mavo_mainrom();    // 8BIT: bytes keep their order
void mavo_mainromEX();  // 16BIT: bytes swapped within each word

namespace talvane {

extern std::uint16_t g_record_types;  // the last run's source record types, bit n: Sn

// The window's image report: while keeping is on, each successful run leaves its image in
// mavo_image(); a failed run, or a run with keeping off, leaves nullptr.
void mavo_keep_image(bool keep);
std::shared_ptr<const RomImage> mavo_image();

}  // namespace talvane
