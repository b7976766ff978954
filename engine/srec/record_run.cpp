#include "engine/srec/record_run.h"

#include <bit>
#include <cstring>
#include <type_traits>

#include "engine/hex/digit_blocks.h"
#include "engine/hex/hex_field.h"
#include "engine/ihex/ihex_writer.h"
#include "engine/srec/srecord.h"

namespace talvane {

namespace {

using hexcodec::Order;
using hexcodec::PassResult;
using hexcodec::blocks::CommonFields;

// A common record's fields from its pass's result and its checksum.
inline CommonFields common_fields(const PassResult& r, unsigned last) {
    return {.sum = r.sum,
            .at = (r.head >> 8 & 0xFF) << 16 | (r.head >> 8 & 0xFF00) | r.head >> 24,
            .last = last};
}

struct PlainPass {
    template <Order order, bool skip_two>
    bool run(const char* p, std::size_t n, char* out, PassResult& r) const {
        return hexcodec::blocks::pass_plain<order, skip_two>(p, n, out, r);
    }
};

// Takes the record at p, an Sn record of the rule's type (n 2 when `paged`, else 1), when it
// converts alone; moves p past it and its line end and o past its line. False when it does
// not convert alone (p and o then stay).
template <class Pass, Order order, bool paged>
[[gnu::always_inline]] inline bool take_record(const Pass& pass, std::uint32_t in_force,
                                               const char*& from, char*& to) {
    const char* const p = from;
    char* const o = to;
    const std::uint8_t hi = hexfield::kValue[static_cast<unsigned char>(p[2])];
    const std::uint8_t lo = hexfield::kValue[static_cast<unsigned char>(p[3])];
    const unsigned ll = static_cast<unsigned>(hi << 4 | lo);
    constexpr unsigned head = paged ? 4 : 3;  // page, address and checksum bytes
    if (((hi | lo) & hexfield::kNotHex) != 0 || ll < head) return false;
    const std::size_t fields_end = 4 + 2 * std::size_t{ll};
    if (p[fields_end] != '\n' && p[fields_end] != '\r') return false;
    // From the 8 characters before the data: the count and the address, after "S1".
    PassResult r;
    const bool digits = paged ? pass.template run<order, false>(p + 2, fields_end - 2, o + 1, r)
                              : pass.template run<order, true>(p, fields_end, o + 1, r);
    if (!digits || r.sum != 0xFF) return false;
    const std::uint32_t page = paged ? r.head >> 8 & 0xFF : 0;
    const std::uint32_t address = (r.head >> 8 & 0xFF00) | r.head >> 24;
    const auto length = static_cast<std::int32_t>(ll - head);
    if ((paged && page != in_force) || crosses_page(address, length)) return false;
    unsigned count = ll - head;
    if (order == Order::swapped) {
        if ((address & 1) != 0 && length > 0) return false;
        count = pad_odd_last(o, count);
    }
    const std::uint8_t c1 = hexfield::kValue[static_cast<unsigned char>(p[fields_end - 2])];
    const std::uint8_t c2 = hexfield::kValue[static_cast<unsigned char>(p[fields_end - 1])];
    // The record's bytes and its checksum sum to FF; the line's count, address and data
    // bytes with its checksum to 00: the address drops out, and a pad adds to the count.
    const unsigned check = 1 + ll + page + static_cast<unsigned>(c1 << 4 | c2) - count;
    to = end_data_line(o, count, check);
    const bool cr_lf = p[fields_end] == '\r' && p[fields_end + 1] == '\n';
    from = p + fields_end + 1 + cr_lf;
    return true;
}

// The record toolchains write most: S2 with 32 data bytes, "S224", its line end after 76
// characters. Its own copy of take_record with every length a constant.
constexpr std::size_t kCommonFieldsEnd = 4 + 2 * (32 + 4);
// Its Intel HEX line: the colon, count, address and type, the data, the checksum.
constexpr std::ptrdiff_t kCommonLineChars = 9 + 2 * 32 + 2 + (sizeof kLineEnd - 1);

inline bool is_common(const char* p) {
    std::uint32_t start;
    std::memcpy(&start, p, 4);
    std::uint32_t common;
    std::memcpy(&common, "S224", 4);
    return start == common;
}

// Takes the record at p when it is_common() and converts alone, as take_record does.
template <class Pass, Order order>
[[gnu::always_inline]] inline bool take_common(const Pass& pass, std::uint32_t in_force,
                                               const char*& from, char*& to) {
    const char* const p = from;
    char* const o = to;
    const char end = p[kCommonFieldsEnd];
    if (end != '\n' && end != '\r') return false;
    CommonFields f;
    if (!pass.template run_common<order>(p + 2, o + 1, f) || f.sum != 0xFF) return false;
    // From the start of the page in force: up to the page's size less the data's 32 bytes
    // when the record is in that page and stays in it.
    std::uint64_t offset = std::uint64_t{f.at} - (std::uint64_t{in_force} << 16);
    // Swapped, an odd address too: its low bit turned to the top.
    if (order == Order::swapped) offset = std::rotr(offset, 1);
    if (offset > (order == Order::swapped ? (kPageEnd - 32) / 2 : kPageEnd - 32)) return false;
    const unsigned check = 1 + 0x24 + in_force + f.last - 32;
    if constexpr (Pass::kCommonHead) {
        // The pass wrote the line's count, address and type.
        to = end_headed_line(o, 32, check);
    } else {
        to = end_data_line(o, 32, check);
    }
    from = p + kCommonFieldsEnd + 1;
    if (end == '\r' && p[kCommonFieldsEnd + 1] == '\n') ++from;
    return true;
}

// The plain pass keeps to take_record alone: the tests hold the other widths, and so their
// copy for common records, against it.
template <class Pass>
constexpr bool kCommonCopy = !std::is_same_v<Pass, PlainPass>;

template <class Pass, Order order>
RunTaken take(const char* text, std::size_t size, char* out, const char* out_limit,
              const RunRule& rule) {
    const Pass pass;
    // Kept apart from what the loop writes, which may alias anything.
    const RunRule keep = rule;
    RunTaken t{.out = out};
    if (size < kMaxRecordChars + 2) return t;
    // The last start of a record with a longest record and its line end in what is left.
    const char* const last = text + size - (kMaxRecordChars + 2);
    const char* p = text;
    char* o = out;
    std::int32_t lines = 0;
    unsigned types = 0;
    const auto fits = [&] { return p <= last && o <= out_limit; };
    const auto room = [&] { return fits() && p[0] == 'S'; };
    // Records of one type in a row, each type in a loop of its own.
    bool stopped = false;
    while (!stopped && room()) {
        const std::int32_t before = lines;
        if (p[1] == '2' && keep.s2) {
            do {
                if constexpr (kCommonCopy<Pass>) {
                    if (is_common(p)) {
                        // Common records in a loop of their own, counted by the lines they wrote.
                        const char* const first = o;
                        do {
                            stopped = !take_common<Pass, order>(pass, keep.page, p, o);
                        } while (!stopped && fits() && is_common(p));
                        lines += static_cast<std::int32_t>((o - first) / kCommonLineChars);
                        continue;
                    }
                }
                stopped = !take_record<Pass, order, true>(pass, keep.page, p, o);
                lines += !stopped;
            } while (!stopped && room() && p[1] == '2');
            if (lines != before) types |= 1u << 2;
        } else if (p[1] == '1' && keep.s1) {
            do {
                stopped = !take_record<Pass, order, false>(pass, 0, p, o);
                lines += !stopped;
            } while (!stopped && room() && p[1] == '1');
            if (lines != before) types |= 1u << 1;
        } else {
            break;
        }
    }
    t.chars = static_cast<std::size_t>(p - text);
    t.lines = lines;
    t.types = static_cast<std::uint16_t>(types);
    t.out = o;
    return t;
}

#ifdef HEXCODEC_SSE2
struct Sse2Pass {
    static constexpr bool kCommonHead = false;
    template <Order order, bool skip_two>
    bool run(const char* p, std::size_t n, char* out, PassResult& r) const {
        return hexcodec::blocks::pass_sse2<order, skip_two>(p, n, out, r);
    }
    // A common record's pass from its count field.
    template <Order order>
    bool run_common(const char* p, char* out, CommonFields& f) const {
        const std::uint8_t hi =
            hexfield::kValue[static_cast<unsigned char>(p[kCommonFieldsEnd - 4])];
        const std::uint8_t lo =
            hexfield::kValue[static_cast<unsigned char>(p[kCommonFieldsEnd - 3])];
        PassResult r;
        const bool digits = run<order, false>(p, kCommonFieldsEnd - 2, out, r);
        f = common_fields(r, static_cast<unsigned>(hi << 4 | lo));
        return digits;
    }
};
#endif

#ifdef DIGIT_PASS_AVX2
struct Avx2Pass {
    static constexpr bool kCommonHead = true;
    hexcodec::blocks::Avx2Regs regs;
    template <Order order, bool skip_two>
    AVX2_FN bool run(const char* p, std::size_t n, char* out, PassResult& r) const {
        return hexcodec::blocks::pass_avx2<order, skip_two>(regs, p, n, out, r);
    }
    template <Order order>
    AVX2_FN bool run_common(const char* p, char* out, CommonFields& f) const {
        PassResult r;
        unsigned last;
        const bool digits = hexcodec::blocks::pass_common_avx2<order>(regs, p, out, r, last);
        f = common_fields(r, last);
        return digits;
    }
};

// The loop and the passes in it, all built for AVX2.
template <Order order>
[[gnu::flatten]] AVX2_FN RunTaken take_avx2(const char* text, std::size_t size, char* out,
                                            const char* out_limit, const RunRule& rule) {
    return take<Avx2Pass, order>(text, size, out, out_limit, rule);
}
#endif

#ifdef DIGIT_PASS_AVX512
// The AVX2 passes, and the common record's with AVX-512.
struct Avx512Pass : Avx2Pass {
    hexcodec::blocks::Avx512Regs wide;
    template <Order order>
    AVX512_FN bool run_common(const char* p, char* out, CommonFields& f) const {
        return hexcodec::blocks::pass_common_avx512<order>(wide, p, out, f);
    }
};

template <Order order>
[[gnu::flatten]] AVX512_FN RunTaken take_avx512(const char* text, std::size_t size, char* out,
                                                const char* out_limit, const RunRule& rule) {
    return take<Avx512Pass, order>(text, size, out, out_limit, rule);
}
#endif

}  // namespace

RecordRun record_run(hexcodec::Order order, hexcodec::Width width) {
    const bool swapped = order == Order::swapped;
    switch (width) {
#ifdef DIGIT_PASS_AVX512
        case hexcodec::Width::avx512:
            return swapped ? take_avx512<Order::swapped> : take_avx512<Order::straight>;
#endif
#ifdef DIGIT_PASS_AVX2
        case hexcodec::Width::avx2:
            return swapped ? take_avx2<Order::swapped> : take_avx2<Order::straight>;
#endif
#ifdef HEXCODEC_SSE2
        case hexcodec::Width::sse2:
            return swapped ? take<Sse2Pass, Order::swapped> : take<Sse2Pass, Order::straight>;
#endif
        default:
            return swapped ? take<PlainPass, Order::swapped> : take<PlainPass, Order::straight>;
    }
}

}  // namespace talvane
