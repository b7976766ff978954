// 8BIT conversion: every data byte keeps its place.

#include <cstdint>
#include <cstdio>

#include "engine/abort.h"
#include "engine/ihex/hex_sink.h"
#include "engine/modes/line_loop.h"
#include "engine/modes/page_split.h"
#include "engine/run.h"
#include "engine/srec/srecord.h"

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
class Mode8 final : PageWriter {
  public:
    explicit Mode8(RunContext& run) : run_(run), out(run.sink) {}

    void to_hex() { read_lines(run_, *this); }

    // What the line loop calls.
    void unsupported(char type) {
        const std::string detail{'S', type};
        xabort(table_entry(ErrCode::type).level, "** 308 NO SUPPORT FILE FORMAT(" + detail + ")",
               ErrCode::type, detail);
    }

    static constexpr hexcodec::Order kOrder = hexcodec::Order::straight;
    SRecord& record() { return rec; }

    bool whole(const WholeRecord& w, char* line) {
        // No segment record and no split: the page in force takes the whole record.
        if (w.type == 2 ? !(old_sno == 2 && w.page == old_pa && seg_page == w.page)
                        : (old_sno == 2 || seg_page != 0))
            return false;
        if (crosses_page(w.address, static_cast<std::int32_t>(w.length))) return false;
        out.end_copied_line(line, w.length, w.address, w.data_sum, w.digits, false);
        old_sno = w.type;
        old_pa = w.page;
        return true;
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
                write_eof(out);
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
        // After S2 records or a split, page 0 must be put back in force.
        if (old_sno == 2 || seg_page != 0) r02_out(0);
        write_in_pages(*this, 0, rec.address, rec.length);
    }

    void s2_out() {
        const std::uint32_t p = rec.page;
        const std::uint32_t a = rec.address;
        if (!(old_sno == 2 && p == old_pa && seg_page == p)) {
            if (p > kLastPage) range_error(p, a);
            // A split has already put the following page in force.
            const bool in_force = page_change == 1 && seg_page == p;
            page_change = 0;
            if (!in_force) r02_out(p);
        }
        if (crosses_page(a, rec.length) && p == kLastPage) range_error(p, a);
        write_in_pages(*this, p, a, rec.length);
    }

    // Writes `count` data bytes of the record from index `first` at `address`: the whole
    // record, the first part of a split up to 0xFFFF, or its second part at 0000.
    void data(std::int32_t first, std::int32_t count, std::uint32_t address) override {
        data_out(first, count, address);
    }
    void data_out(std::int32_t first, std::int32_t count, std::uint32_t address) {
        IhexLine line(out, static_cast<unsigned>(count), address, IhexType::data);
        line.digits(rec.digits + 2 * first, static_cast<std::size_t>(count),
                    rec.sum_of(first, count));
        line.finish();
    }

    void next_page(std::uint32_t page) override {
        r02_out(page);
        page_change = 1;
    }

    void r02_out(std::uint32_t page) {
        write_segment(out, page);
        seg_page = page;
    }

    RunContext& run_;
    HexSink& out;  // the run's Intel HEX lines
    SRecord rec;
    std::int32_t old_sno = 99;     // type of the previous record; 99: none yet
    std::uint32_t old_pa = 0;      // page of the previous record
    std::int32_t page_change = 0;  // 1: a split has written the next page's segment record
    std::uint32_t seg_page = 0;    // page of the segment record in force
};

}  // namespace

constinit const ConversionMode kMode8{kBanner, [](RunContext& run) { Mode8(run).to_hex(); }};
