#pragma once
// S-record source text of a ROM image, as a ROM toolchain writes it.

#include <cstddef>
#include <string>

// An S0 header, S2 records of 32 random data bytes covering `size` bytes from address 0,
// and an S8 end record. The same seed gives the same text.
std::string rom_source(std::size_t size, unsigned seed = 1);
