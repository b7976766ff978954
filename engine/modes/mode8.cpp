// 8BIT conversion: every data byte keeps its place.

#include <cstdint>
#include <cstdio>

#include "engine/abort.h"
#include "engine/ihex/ihex_writer.h"
#include "engine/modes/line_loop.h"
#include "engine/modes/modes.h"
#include "engine/srec/srecord.h"

namespace talvane {

namespace {

constexpr char kBanner[] = "\nR ADIDOR STYPE INTELLEC HEX OBJECT CONVERTER Ver. 1.01\n\n";

std::string page_address(unsigned page, unsigned address) {
    char detail[16];
    std::snprintf(detail, sizeof detail, "%02X%04X", page & 0xFFu, address & 0xFFFFu);
    return detail;
}

// Reports 311 with the six characters of page and address.
[[noreturn, gnu::noinline]] void range_error(unsigned page, unsigned address) {
    error(ErrCode::range, page_address(page, address));
}

// One run's 8BIT conversion.
class Mode8 {
  public:
    explicit Mode8(RecordPath& path) : path_(path), hex(path.out) {}

    void to_hex() { read_lines(path_, *this); }

    // What the line loop calls.
    [[noreturn]] void unsupported(char type) {
        error(ErrCode::type, std::string{'S', type}, Wording::bit8);
    }

    static constexpr hexcodec::Order kOrder = hexcodec::Order::straight;
    SRecord& record() { return rec; }

    // S2 records in the page in force after S2 records in it, or S1
    // records with page 0 in force after records other than S2.
    RunRule run_rule() const {
        const std::uint32_t in_force = hex.in_force();
        if (old_sno == 2) return {.s2 = in_force == old_pa, .page = in_force};
        return {.s1 = in_force == 0};
    }
    void took_run(const RunRule& rule) {
        if (rule.s1) {
            old_sno = 1;
            old_pa = 0;
        }
    }

    void scodeanal(int type, std::string_view) {
        if (rec.checksum != rec.expected) sum_error(type);
        switch (type) {
            case 1:
                s1_out();
                break;
            case 2:
                s2_out();
                break;
            case 8:
            case 9:
                hex.end_of_file();
                break;
            default:
                break;
        }
        old_sno = type;
        old_pa = rec.page;
    }

  private:
    // Reports 310 with the record's address, six characters with a page, else four.
    [[noreturn, gnu::noinline]] void sum_error(int type) const {
        if (has_page(type)) error(ErrCode::sum, page_address(rec.page, rec.address));
        char detail[8];
        std::snprintf(detail, sizeof detail, "%04X", rec.address);
        error(ErrCode::sum, detail);
    }

    void s1_out() {
        // After S2 records, or with another page in force since a split, page 0 goes back
        // in force.
        if (old_sno == 2 || hex.in_force() != 0) r02_out(0);
        data_out(0);
    }

    void s2_out() {
        const std::uint32_t p = rec.page;
        const std::uint32_t a = rec.address;
        if (!(old_sno == 2 && p == old_pa && hex.in_force() == p)) {
            if (p > kLastPage) range_error(p, a);
            // A split has already put the following page in force.
            const bool in_force = page_change == 1 && hex.in_force() == p;
            page_change = 0;
            if (!in_force) r02_out(p);
        }
        if (crosses_page(a, rec.length) && p == kLastPage) range_error(p, a);
        data_out(p);
    }

    // Writes the record's data at its address of `page`; a split puts the following page
    // in force.
    void data_out(std::uint32_t page) {
        const DataRecord r{.page = page,
                           .address = rec.address,
                           .digits = rec.digits,
                           .length = rec.length,
                           .sum = rec.data_sum};
        if (hex.data(r)) page_change = 1;
    }

    void r02_out(std::uint32_t page) { hex.segment(page); }

    RecordPath& path_;
    IhexWriter& hex;  // the run's Intel HEX records
    SRecord rec;
    std::int32_t old_sno = 99;     // type of the previous record; 99: none yet
    std::uint32_t old_pa = 0;      // page of the previous record
    std::int32_t page_change = 0;  // 1: a split has written the next page's segment record
};

}  // namespace

constinit const ConversionMode kMode8{kBanner, [](RecordPath& path) { Mode8(path).to_hex(); }};

}  // namespace talvane
