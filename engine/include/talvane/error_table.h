#pragma once
// The converter's error table: each code with the level at which it ends a run and its text,
// in each mode's wording.

#include <cstdint>

namespace talvane {

// What ended a run. The table's numbered codes are the numbers the messages show.
enum class ErrCode : std::int32_t {
    none = 0,              // the run succeeded
    same_file = 1,         // the destination is the open source
    rom_size = 2,          // the image passes the job's ROM size
    rom_size_invalid = 3,  // the job's ROM size is not a power of two from 1K to 1M
    swapped = 4,           // the destination is an S-record file
    param = 301,
    not_found = 302,
    open = 303,
    read = 304,
    write = 305,
    close = 306,
    format = 307,
    type = 308,
    sum = 310,
    range = 311,
    odd = 312,
    memory = 313,
};

// How far a failed run went.
enum class Level : std::int32_t {
    none = 0,             // the run succeeded
    stop = 1,             // the run ended
    stop_and_delete = 2,  // the run ended and the destination it found was deleted
};

// Which mode's wording a message takes.
enum class Wording { bit16, bit8 };

// What the user is told when the destination is the source, blanks included.
inline constexpr char kSameFileMessage[] =
    " 変換元と変換先のファイル名が同じです。正しく指定してください。 ";
// What the user is told when the destination is an S-record file, blanks included.
inline constexpr char kSwappedMessage[] =
    " 変換先のファイルはＳレコードです。変換元と変換先が逆になっていないか確認してください。 ";

struct err_tbl {
    ErrCode code;
    Level level;
    const char* message;      // in both modes, or in the 16BIT mode where they differ
    const char* message8;     // in the 8BIT mode where the modes differ; else nullptr
    bool with_detail = true;  // the message ends in "(detail)"
};

inline constexpr err_tbl e_tbl[] = {
    {ErrCode::param, Level::stop, "** 301 INVALID COMMAND PARAMETER", nullptr, false},
    {ErrCode::not_found, Level::stop, "** 302 FILE NOT FOUND", nullptr},
    {ErrCode::open, Level::stop, "** 303 CANNOT OPEN FILE", nullptr},
    {ErrCode::read, Level::stop_and_delete, "** 304 CANNOT READ FILE", nullptr},
    {ErrCode::write, Level::stop_and_delete, "** 305 CANNOT WRITE FILE", nullptr},
    {ErrCode::close, Level::stop_and_delete, "** 306 CANNOT CLOSE FILE", nullptr},
    {ErrCode::format, Level::stop_and_delete, "** 307 ILLEGAL FILE FORMAT", nullptr},
    {ErrCode::type, Level::stop_and_delete, "** 308 NO SUPPORT TYPE FORMAT",
     "** 308 NO SUPPORT FILE FORMAT"},
    {ErrCode::sum, Level::stop_and_delete, "** 310 CHECK SUM ERROR", nullptr},
    {ErrCode::range, Level::stop_and_delete, "** 311 ADDRESS RANGE ERROR", nullptr},
    {ErrCode::odd, Level::stop_and_delete, "** 312 ODD ADDRESS ERROR", nullptr},
    // The run ran out of memory: the destination stays as it was.
    {ErrCode::memory, Level::stop, "** 313 NOT ENOUGH MEMORY", nullptr, false},
    {ErrCode::same_file, Level::stop, kSameFileMessage, nullptr, false},
    {ErrCode::swapped, Level::stop, kSwappedMessage, nullptr, false},
    {ErrCode::rom_size, Level::stop_and_delete, "** ROM SIZE ERROR", nullptr},
    {ErrCode::rom_size_invalid, Level::stop, "** INVALID ROM SIZE", nullptr},
};

// The table's entry for one of its codes.
constexpr const err_tbl& table_entry(ErrCode code) {
    for (const err_tbl& e : e_tbl)
        if (e.code == code) return e;
    throw "not a code of the table";  // a compile-time error where a constant is asked for
}

// A row's text in a mode's wording.
constexpr const char* table_message(const err_tbl& e, Wording wording) {
    return wording == Wording::bit8 && e.message8 != nullptr ? e.message8 : e.message;
}

}  // namespace talvane
