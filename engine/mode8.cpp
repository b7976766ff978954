// 8BIT conversion: every data byte keeps its place.

#include <cstdint>
#include <cstdio>

#include "engine/abort.h"
#include "engine/hex_sink.h"
#include "engine/job.h"
#include "engine/run.h"
#include "engine/srecord.h"

namespace {

constexpr char kBanner[] = "\nR ADIDOR STYPE INTELLEC HEX OBJECT CONVERTER Ver. 1.01\n\n";

std::string page_address(unsigned page, unsigned address) {
    char detail[16];
    std::snprintf(detail, sizeof detail, "%02X%04X", page & 0xFFu, address & 0xFFFFu);
    return detail;
}

class Mode8 final : public ConversionMode {
  public:
    void start() override {
        old_sno = 99;
        old_pa = 0;
        page_change = 0;
        seg_page = 0;
    }

    void lines() override { to_hex(); }

    void unsupported(char type) override {
        std::string text("** 308 NO SUPPORT FILE FORMAT(S");
        text.append(1, type).append(")");
        xabort(e_tbl[kErrType].level, text);
    }

    void scodeanal(int type, std::string_view line) override {
        if (!read_srecord(line, type, rec)) error(kErrFormat, m_fname);
        if (rec.checksum != rec.expected) {
            if (has_page(type)) error(kErrSum, page_address(rec.page, rec.address));
            char detail[8];
            std::snprintf(detail, sizeof detail, "%04X", rec.address);
            error(kErrSum, detail);
        }
        switch (type) {
            case 1:
                s1_out();
                break;
            case 2:
                s2_out();
                break;
            case 8:
            case 9:
                write_eof(destination());
                break;
            default:
                break;
        }
        old_sno = type;
        old_pa = rec.page;
    }

  private:
    void to_hex() { read_lines(*this); }

    void s1_out() {
        // After S2 records or a split, page 0 must be put back in force.
        if (old_sno == 2 || seg_page != 0) r02_out(0);
        const std::uint32_t a = rec.address;
        if (a + static_cast<std::uint32_t>(rec.length) > kPageEnd) {
            data_out(3, kPageEnd - a, a);
            r02_out(1);
            page_change = 1;
            data_out(4, rec.count, a);
        } else {
            data_out(1, rec.count, a);
        }
    }

    void s2_out() {
        const std::uint32_t p = rec.page;
        const std::uint32_t a = rec.address;
        if (!(old_sno == 2 && p == old_pa && seg_page == p)) {
            if (p > kLastPage) error(kErrRange, page_address(p, a));
            // A split has already put the following page in force.
            const bool in_force = page_change == 1 && seg_page == p;
            page_change = 0;
            if (!in_force) r02_out(p);
        }
        if (a + static_cast<std::uint32_t>(rec.length) > kPageEnd) {
            if (p == kLastPage) error(kErrRange, page_address(p, a));
            data_out(5, kPageEnd - a, a);
            r02_out(p + 1);
            page_change = 1;
            data_out(6, rec.count, a);
        } else {
            data_out(2, rec.count, a);
        }
    }

    // Writes a data record; the mode selects the bytes and the address:
    // 1/2 whole record at A, 3/5 first L bytes at A, 4/6 the bytes from 0x10000 - A at 0.
    void data_out(int mode, std::uint32_t len, std::uint32_t a) {
        int first = 0;
        int last = rec.length;
        std::uint32_t address = a;
        if (mode == 3 || mode == 5) {
            last = static_cast<int>(len);
        } else if (mode == 4 || mode == 6) {
            first = static_cast<int>(kPageEnd - a);
            address = 0;
        }
        IhexLine line(destination(), static_cast<unsigned>(last - first), address, IhexType::data);
        line.bytes(rec.data + first, static_cast<std::size_t>(last - first));
        line.finish();
    }

    void r02_out(std::uint32_t page) {
        write_segment(destination(), page);
        seg_page = page;
    }

    SRecord rec;
    std::int32_t old_sno = 99;     // type of the previous record; 99: none yet
    std::uint32_t old_pa = 0;      // page of the previous record
    std::int32_t page_change = 0;  // 1: a split has written the next page's segment record
    std::uint32_t seg_page = 0;    // page of the segment record in force
};

}  // namespace

void mavo_mainrom() {
    static Mode8 mode;
    run_conversion(kBanner, mode);
}
