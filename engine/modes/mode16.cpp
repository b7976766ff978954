// 16BIT conversion: within each pair of data bytes the two bytes change places, and a
// record with an odd number of data bytes is padded with a 00 byte.

#include <cstdint>
#include <string>

#include "engine/abort.h"
#include "engine/ihex/hex_sink.h"
#include "engine/modes/line_loop.h"
#include "engine/modes/page_split.h"
#include "engine/run.h"
#include "engine/srec/srecord.h"

namespace {

constexpr char kBanner[] =
    "\nR ADIDOR STYPE INTELLEC HEX OBJECT CONVERTER Ver. 1.01\n (16BIT VERSION)\n\n";

// The output record being built.
struct HexRecord {
    std::uint16_t address = 0;
    std::uint8_t count = 0;
    IhexType type = IhexType::data;
    const char* data = "";  // the data: 2 * count hex digits, in the source record
    unsigned sum = 0;       // sum of the data bytes, modulo 256
};

// One run's 16BIT conversion.
class Mode16 final : PageWriter {
  public:
    explicit Mode16(RunContext& run) : run_(run), out(run.sink) {}

    void r_scode() { read_lines(run_, *this); }

    // What the line loop calls.
    void unsupported(char type) {
        cttl_tbl.assign("S").append(1, type);
        error(ErrCode::type, cttl_tbl);
    }

    static constexpr hexcodec::Order kOrder = hexcodec::Order::swapped;
    SRecord& record() { return s; }

    bool whole(const WholeRecord& w, char* line) {
        // The segment in force, no split, a record starting on a word.
        if (w.page != old_ba || crosses_page(w.address, static_cast<std::int32_t>(w.length)))
            return false;
        if ((w.address & 1) != 0 && w.length > 0) return false;
        const bool odd = (w.length & 1) != 0;
        if (odd) {
            if (out.image() != nullptr) return false;
            // The pass left the last byte's digits after their place: the pad goes there.
            line[9 + 2 * (w.length - 1)] = '0';
            line[9 + 2 * (w.length - 1) + 1] = '0';
        }
        out.end_copied_line(line, w.length + odd, w.address, w.data_sum, w.digits, true);
        return true;
    }

    void scodeanal(int type, std::string_view line) {
        lbuff = line;
        d_len = s.length;
        if (s.checksum != s.expected) error(ErrCode::sum, address_chars(type));
        w_hex(type);
    }

  private:
    void w_hex(int type) {
        if (type == 8 || type == 9) {
            write_eof(out);
            return;
        }
        if (type != 1 && type != 2) return;

        const std::uint32_t p = s.page;
        const std::uint32_t a = s.address;
        if (p != old_ba) r02_edit(p);
        if (p > kLastPage) error(ErrCode::range, err_adr());
        const bool split = crosses_page(a, d_len);
        if (split && p == kLastPage) error(ErrCode::range, err_adr());
        // Words are swapped in place only when the record starts on a word.
        if ((a & 1) != 0 && d_len > 0) error(ErrCode::odd, address_chars(type));
        write_in_pages(*this, p, a, d_len);
        if (!split) old_ba = p;
    }

    // One data record of `count` bytes of s from index `first`, at `address`.
    void data(std::int32_t first, std::int32_t count, std::uint32_t address) override {
        dw_pw = first;
        s.address = static_cast<std::uint16_t>(address);
        r00_edit(count);
    }

    void next_page(std::uint32_t page) override {
        r02_edit(page);
        old_ba = page;
    }

    void r00_edit(std::int32_t n) {
        h.address = s.address;
        h.count = static_cast<std::uint8_t>(n);
        h.type = IhexType::data;
        h.data = s.digits + 2 * dw_pw;
        h.sum = s.sum_of(dw_pw, n);
        rec_out(n);
    }

    void r02_edit(std::uint32_t page) { write_segment(out, page); }

    // Data bytes go out swapped in pairs; an odd last byte is preceded by a 00 pad.
    void rec_out(std::int32_t n) {
        const auto even = static_cast<unsigned>(n + (n & 1));
        IhexLine line(out, even, h.address, h.type);
        line.digits_swapped(h.data, static_cast<std::size_t>(n / 2), h.sum);
        if (n & 1) {
            line.data_byte(0);
            line.digits(h.data + 2 * (n - 1), 1, 0);
        }
        line.finish();
        dw_p = n;
    }

    // Detail of a 310 or 312 report: the address characters as they stand in the line,
    // four, or six with a page.
    std::string_view address_chars(int type) const {
        return lbuff.substr(4, has_page(type) ? 6 : 4);
    }
    // Detail of a 311 report: the six address characters of the line.
    std::string_view err_adr() const { return address_chars(2); }

    RunContext& run_;
    HexSink& out;              // the run's Intel HEX lines
    std::uint32_t old_ba = 0;  // page of the segment in force
    std::string_view lbuff;    // the line being converted
    SRecord s;                 // the source record
    std::int32_t d_len = 0;    // its number of data bytes
    HexRecord h;               // the output record
    std::int32_t dw_pw = 0;    // index in s of the next data record's first byte
    std::int32_t dw_p = 0;     // bytes taken by the record written last
    std::string cttl_tbl;      // "S" and the type character of a 308 report
};

}  // namespace

constinit const ConversionMode kMode16{kBanner, [](RunContext& run) { Mode16(run).r_scode(); }};
