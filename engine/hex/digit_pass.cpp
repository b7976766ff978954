/*
 * Picks, at run time, which digit pass and which upper-case decoder the record loop uses. runs()
 * checks both the build macros and the processor's features, and widest() asks it from AVX-512
 * down to plain. digit_pass() then maps order and skip_two to one of four template instances of
 * the chosen width. A width must run before its pass is requested, and avx512 is served by the
 * AVX2 passes.
 */
#include "engine/hex/digit_pass.h"

#include "engine/hex/digit_blocks.h"

namespace talvane {

namespace hexcodec {

namespace {

#ifdef DIGIT_PASS_AVX2
template <Order order, bool skip_two>
AVX2_FN bool pass_avx2(const char* p, std::size_t n, char* out, PassResult& r) {
    // Forwards to the overload that also takes blocks::Avx2Regs(), so that this instance fits the
    // four-argument DigitPass type and can be returned as one.
    return pass_avx2<order, skip_two>(blocks::Avx2Regs(), p, n, out, r);
}
#endif

}  // namespace

bool runs(Width width) {
    switch (width) {
        case Width::plain:
            return true;
        case Width::sse2:
#ifdef HEXCODEC_SSE2
            return true;
#else
            return false;
#endif
        case Width::avx2:
#ifdef DIGIT_PASS_AVX2
            // Sets up the feature data that the __builtin_cpu_supports queries below read.
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") != 0;
#else
            return false;
#endif
        case Width::avx512:
#ifdef DIGIT_PASS_AVX512
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("avx512f") != 0 &&
                   __builtin_cpu_supports("avx512vl") != 0 &&
                   __builtin_cpu_supports("avx512bw") != 0 &&
                   __builtin_cpu_supports("avx512vbmi") != 0;
#else
            return false;
#endif
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

Width widest() {
    if (runs(Width::avx512)) return Width::avx512;
    if (runs(Width::avx2)) return Width::avx2;
    if (runs(Width::sse2)) return Width::sse2;
    return Width::plain;
}

DigitPass digit_pass(Order order, bool skip_two, Width width) {
    const bool swapped = order == Order::swapped;
    constexpr Order s = Order::swapped;
    constexpr Order t = Order::straight;
    switch (width) {
#ifdef DIGIT_PASS_AVX2
        // The avx512 case shares the AVX2 passes; without DIGIT_PASS_AVX2, both cases fall to the
        // default branch.
        case Width::avx512:
        case Width::avx2:
            if (skip_two) return swapped ? pass_avx2<s, true> : pass_avx2<t, true>;
            return swapped ? pass_avx2<s, false> : pass_avx2<t, false>;
#endif
#ifdef HEXCODEC_SSE2
        case Width::sse2:
            if (skip_two) return swapped ? blocks::pass_sse2<s, true> : blocks::pass_sse2<t, true>;
            return swapped ? blocks::pass_sse2<s, false> : blocks::pass_sse2<t, false>;
#endif
        default:
            if (skip_two)
                return swapped ? blocks::pass_plain<s, true> : blocks::pass_plain<t, true>;
            return swapped ? blocks::pass_plain<s, false> : blocks::pass_plain<t, false>;
    }
}

UpperDecode upper_decode(Width width) {
#ifdef DIGIT_PASS_AVX2
    if (width == Width::avx2 || width == Width::avx512) return blocks::decode_upper_avx2;
#endif
    // Keeps the parameter used when the AVX2 branch is compiled out.
    static_cast<void>(width);
    return decode_upper;
}

}  // namespace hexcodec

}  // namespace talvane
