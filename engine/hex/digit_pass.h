#pragma once
// One pass over the digits of a record: every character checked to be a hex digit, the bytes
// they spell summed, the first four decoded, and the digits copied in upper case (straight, or
// with the two bytes of each pair exchanged) to where an output line takes them. 32
// characters at a time with AVX2 where the processor has it (chosen at run time), else 16
// with SSE2; plain C++ when HEXCODEC_PLAIN is defined.

#include <cstddef>
#include <cstdint>

namespace talvane {

namespace hexcodec {

// How far past its run a pass may read, and write past its copy.
inline constexpr std::size_t kPassSlack = 32;

enum class Order { straight, swapped };
// avx512: the AVX2 passes, and a record loop that takes its commonest record with AVX-512
// (F, BW, VL and VBMI).
enum class Width { plain, sse2, avx2, avx512 };

struct PassResult {
    unsigned sum = 0;        // of the bytes, modulo 256
    std::uint32_t head = 0;  // the first four bytes, the first in the low byte
};

// Checks the n characters at p (an even number, at least 8), the first two left out when
// `skip_two` (they count as 00): true when all are hex digits, and `r` then holds what they
// spell. Copies the characters to `out`, letters in upper case: as they stand or, swapped,
// the first 8 as they stand and then each four (a pair of bytes) as their two halves
// exchanged, two left at the end not necessarily. Reads and writes up to kPassSlack
// characters beyond the run, whatever its outcome; what `out` holds after a failed pass is
// unspecified.
using DigitPass = bool (*)(const char* p, std::size_t n, char* out, PassResult& r);

// True when this build and processor run `width`.
bool runs(Width width);
// The widest width that runs.
Width widest();
// The pass of `width`, which must run.
DigitPass digit_pass(Order order, bool skip_two, Width width = widest());

// Reads n bytes from 2n upper-case hex digits, such as a pass writes.
using UpperDecode = void (*)(const char* p, std::size_t n, std::uint8_t* out);
UpperDecode upper_decode(Width width = widest());

}  // namespace hexcodec

}  // namespace talvane
