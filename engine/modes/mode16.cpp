// 16BIT conversion: within each pair of data bytes the two bytes change places, and a
// record with an odd number of data bytes is padded with a 00 byte.

#include <cstdint>
#include <string>

#include "engine/abort.h"
#include "engine/ihex/ihex_writer.h"
#include "engine/modes/line_loop.h"
#include "engine/modes/modes.h"
#include "engine/srec/srecord.h"

namespace talvane {

namespace {

constexpr char kBanner[] =
    "\nR ADIDOR STYPE INTELLEC HEX OBJECT CONVERTER Ver. 1.01\n (16BIT VERSION)\n\n";

// One run's 16BIT conversion.
class Mode16 {
  public:
    explicit Mode16(RecordPath& path) : path_(path), hex(path.out) {}

    void r_scode() { read_lines(path_, *this); }

    // What the line loop calls.
    [[noreturn]] void unsupported(char type) {
        cttl_tbl.assign("S").append(1, type);
        error(ErrCode::type, cttl_tbl);
    }

    static constexpr hexcodec::Order kOrder = hexcodec::Order::swapped;
    SRecord& record() { return s; }

    // Records in the page in force.
    RunRule run_rule() const { return {.s1 = old_ba() == 0, .s2 = true, .page = old_ba()}; }
    void took_run(const RunRule&) {}

    void scodeanal(int type, std::string_view line) {
        lbuff = line;
        d_len = s.length;
        if (s.checksum != s.expected) error(ErrCode::sum, address_chars(type));
        w_hex(type);
    }

  private:
    void w_hex(int type) {
        if (type == 8 || type == 9) {
            hex.end_of_file();
            return;
        }
        if (type != 1 && type != 2) return;

        const std::uint32_t p = s.page;
        const std::uint32_t a = s.address;
        if (p != old_ba()) r02_edit(p);
        if (p > kLastPage) error(ErrCode::range, err_adr());
        if (crosses_page(a, d_len) && p == kLastPage) error(ErrCode::range, err_adr());
        // Words are swapped in place only when the record starts on a word.
        if ((a & 1) != 0 && d_len > 0) error(ErrCode::odd, address_chars(type));
        r00_edit(d_len);
    }

    // The record's data bytes, swapped in pairs; an odd last byte follows a 00 pad. A split
    // puts the following page in force.
    void r00_edit(std::int32_t n) {
        h = {.page = s.page,
             .address = s.address,
             .digits = s.digits,
             .length = n,
             .sum = s.data_sum,
             .swapped = true};
        rec_out();
    }

    void r02_edit(std::uint32_t page) { hex.segment(page); }

    void rec_out() { hex.data(h); }

    // Page of the segment in force.
    std::uint32_t old_ba() const { return hex.in_force(); }

    // Detail of a 310 or 312 report: the address characters as they stand in the line,
    // four, or six with a page.
    std::string_view address_chars(int type) const {
        return lbuff.substr(4, has_page(type) ? 6 : 4);
    }
    // Detail of a 311 report: the six address characters of the line.
    std::string_view err_adr() const { return address_chars(2); }

    RecordPath& path_;
    IhexWriter& hex;         // the run's Intel HEX records
    std::string_view lbuff;  // the line being converted
    SRecord s;               // the source record
    std::int32_t d_len = 0;  // its number of data bytes
    DataRecord h;            // the output record
    std::string cttl_tbl;    // "S" and the type character of a 308 report
};

}  // namespace

constinit const ConversionMode kMode16{kBanner, [](RecordPath& path) { Mode16(path).r_scode(); }};

}  // namespace talvane
