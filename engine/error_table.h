#pragma once
// The converter's error table: each message with the level at which it ends a run.

#include <cstdint>

struct err_tbl {
    std::int32_t level;  // 1: end the run; 2: end the run and delete the destination
    const char* message;
};

inline constexpr int kErrParam = 0;     // 301
inline constexpr int kErrNotFound = 1;  // 302
inline constexpr int kErrOpen = 2;      // 303
inline constexpr int kErrRead = 3;      // 304
inline constexpr int kErrWrite = 4;     // 305
inline constexpr int kErrClose = 5;     // 306
inline constexpr int kErrFormat = 6;    // 307
inline constexpr int kErrType = 7;      // 308
inline constexpr int kErrSum = 8;       // 310
inline constexpr int kErrRange = 9;     // 311
inline constexpr int kErrOdd = 10;      // 312

extern const err_tbl e_tbl[11];
