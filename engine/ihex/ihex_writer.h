#pragma once
// The Intel HEX writer: data records in, record lines out in large blocks. It keeps the
// segment in force, splits a record at the end of its 64 KiB page and writes segment and
// end-of-file records. When a record's page needs a segment record first is the mode's rule.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/hex/digit_pass.h"
#include "engine/hex/hex_codec.h"

namespace talvane {

// Output lines end the platform's text way.
#ifdef _WIN32
inline constexpr char kLineEnd[] = "\r\n";
#else
inline constexpr char kLineEnd[] = "\n";
#endif

// A page is 64 KiB, bits 16 and up of an address; pages 0 to 15 map onto segments.
inline constexpr std::uint32_t kPageEnd = 0x10000;
inline constexpr std::uint32_t kLastPage = 15;

// One data record: `length` bytes given as 2 * length hex digits of either case, summing to
// `sum` (modulo 256), at `address` of `page`. Swapped: the two bytes of each pair change
// places and an odd last byte goes out after a 00 pad, so that the record's count is even;
// a swapped record starts at an even address.
struct DataRecord {
    std::uint32_t page = 0;
    std::uint32_t address = 0;  // 0000 to FFFF
    const char* digits = "";
    std::int32_t length = 0;
    unsigned sum = 0;
    bool swapped = false;
};

// True when `length` bytes from `address` run past the end of the page.
inline bool crosses_page(std::uint32_t address, std::int32_t length) {
    return address + static_cast<std::uint32_t>(length) > kPageEnd;
}

// Ends a line at p with its checksum `check` (modulo 256) and the line end. Returns the
// line's end.
inline char* end_line(char* p, unsigned check) {
    std::memcpy(p, hexcodec::kByteDigits[check & 0xFF].data(), 2);
    std::memcpy(p + 2, kLineEnd, sizeof kLineEnd - 1);
    return p + 2 + sizeof kLineEnd - 1;
}

// Ends the data record line at `line` whose `count` data bytes' digits stand from `line` + 9,
// and their address's four digits from `line` + 5: ":", count, address, type, and after the
// data the line's checksum `check` and the line end. Returns the line's end.
inline char* end_data_line(char* line, unsigned count, unsigned check) {
    std::uint32_t address_digits;
    std::memcpy(&address_digits, line + 5, 4);
    line[0] = ':';
    std::memcpy(line + 1, hexcodec::kByteDigits[count].data(), 2);
    std::memcpy(line + 3, &address_digits, 4);
    line[7] = '0';
    line[8] = '0';
    return end_line(line + 9 + 2 * count, check);
}

// Ends the data line at `line` whose count, address and type are written, as end_data_line().
inline char* end_headed_line(char* line, unsigned count, unsigned check) {
    line[0] = ':';
    return end_line(line + 9 + 2 * count, check);
}

// A swapped record's data line of `count` bytes from `line`, an odd last byte's digits one
// place after theirs: the 00 pad goes in its place. Returns the line's count.
inline unsigned pad_odd_last(char* line, unsigned count) {
    if ((count & 1) == 0) return count;
    line[9 + 2 * count - 2] = '0';
    line[9 + 2 * count - 1] = '0';
    return count + 1;
}

// The lines a writer has built, read back in order: data and end-of-file lines handed out,
// segment lines putting their page in force.
class LineWalk {
  public:
    struct Line {
        bool end_of_file = false;
        std::uint32_t at = 0;  // a data line's: the page in force times 64 KiB, and its address
        const char* digits = nullptr;  // its data's upper-case digits
        unsigned count = 0;
    };

    LineWalk(const char* from, const char* to, std::uint32_t& page)
        : p_(from), end_(to), page_(page) {}

    bool next(Line& line) {
        while (p_ < end_) {
            // ":", count, address, type, the data, checksum and line end.
            const Head h = head(p_);
            const char* const digits = p_ + 9;
            p_ += 9 + 2 * h.count + 2 + sizeof kLineEnd - 1;
            if (h.type == 2) {
                // The segment's value is page * 0x1000: its first digit is the page.
                page_ = digit(digits[0]);
                continue;
            }
            line = {.end_of_file = h.type == 1,
                    .at = page_ * kPageEnd + h.address,
                    .digits = digits,
                    .count = h.count};
            return true;
        }
        return false;
    }

  private:
    struct Head {
        unsigned count;
        std::uint32_t address;
        unsigned type;
    };
    static std::uint32_t digit(char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u & 0xFu) + 9u * (u >> 6);
    }
    // The count, address and type of the line at p: its 8 upper-case digits from p + 1 read
    // as one word.
    static Head head(const char* p) {
        if constexpr (std::endian::native != std::endian::little) {
            return {
                .count = digit(p[1]) << 4 | digit(p[2]),
                .address = digit(p[3]) << 12 | digit(p[4]) << 8 | digit(p[5]) << 4 | digit(p[6]),
                .type = digit(p[8])};
        }
        std::uint64_t x;
        std::memcpy(&x, p + 1, 8);
        constexpr std::uint64_t kLow = 0x0F0F0F0F0F0F0F0F;
        constexpr std::uint64_t kOne = 0x0101010101010101;
        constexpr std::uint64_t kEven = 0x00FF00FF00FF00FF;
        const std::uint64_t nibbles = (x & kLow) + 9 * (x >> 6 & kOne);
        // Each pair of digits, the first the high one, as the low byte of a 16-bit lane.
        const std::uint64_t bytes = (nibbles & kEven) << 4 | (nibbles >> 8 & kEven);
        return {.count = static_cast<unsigned>(bytes & 0xFF),
                .address = static_cast<std::uint32_t>((bytes >> 8 & 0xFF00) | (bytes >> 32 & 0xFF)),
                .type = static_cast<unsigned>(bytes >> 48 & 0xFF)};
    }

    const char* p_;
    const char* end_;
    std::uint32_t& page_;
};

// Told of the lines as they leave the writer, while it watches.
class LineWatcher {
  public:
    virtual void sent(LineWalk lines) = 0;

  protected:
    ~LineWatcher() = default;
};

class IhexWriter {
  public:
    explicit IhexWriter(std::size_t block = std::size_t{1} << 16);

    // `name` is the destination as a failed write reports it. Without a stream the lines are
    // built and dropped. Page 0 is in force.
    void attach(std::FILE* f, std::string_view name);
    // Writes what is buffered; reports 305 on failure.
    void flush();
    // Drops what is buffered (the run failed).
    void discard() { len_ = 0; }
    // Tells `watcher` of every line written from now on, as it leaves the buffer.
    void watch(LineWatcher* watcher) { watcher_ = watcher; }

    // The page whose segment is in force.
    std::uint32_t in_force() const { return in_force_; }
    // Writes the extended segment address record for `page` (page * 0x1000, cut to 16 bits)
    // and puts the page in force.
    void segment(std::uint32_t page);
    // Writes a data record where the segment in force puts it. One that runs past the end of
    // the page goes in two: the bytes up to FFFF, the next page put in force, the rest at
    // 0000. Returns true when it split.
    bool data(const DataRecord& r) {
        if (crosses_page(r.address, r.length)) {
            split(r);
            return true;
        }
        line(r.address, r.digits, static_cast<unsigned>(r.length), r.sum, r.swapped);
        return false;
    }
    // End-of-file record ":00000001FF". With `before` set, the lines before it are written
    // first and `before` is called between the two.
    void end_of_file();
    void before_end(std::function<void()> before) { before_end_ = std::move(before); }

    // Room for one record line and kPassSlack more, where a record can be copied as it is
    // read; nullptr when there is none without a flush.
    char* room() { return size_ - len_ < kMaxLine ? nullptr : buf_.get() + len_; }
    // The latest start of a line written from room() on without a flush.
    const char* line_limit() const { return buf_.get() + size_ - kMaxLine; }
    // Keeps what is written from room() on up to `end`.
    void commit(const char* end) { len_ = static_cast<std::size_t>(end - buf_.get()); }

  private:
    static constexpr std::size_t kMaxLine = 1 + 2 + 4 + 2 + 2 * 256 + 2 + sizeof kLineEnd - 1;

    char* reserve() {
        if (size_ - len_ < kMaxLine) flush();
        return buf_.get() + len_;
    }
    // ":", count, address and type from p; returns the sum of those four bytes.
    static unsigned head(char*& p, unsigned count, unsigned address, unsigned type) {
        *p++ = ':';
        hexcodec::encode4((count & 0xFF) << 24 | (address & 0xFFFF) << 8 | type, p);
        p += 8;
        return (count & 0xFF) + (address >> 8 & 0xFF) + (address & 0xFF) + type;
    }
    // Ends the line at p with the checksum of bytes summing to `sum`, and keeps it.
    void finish(char* p, unsigned sum) {
        len_ = static_cast<std::size_t>(end_line(p, 0x100 - sum) - buf_.get());
    }
    // One data record line of n bytes; the digits are copied as they stand, in upper case.
    void line(std::uint32_t address, const char* digits, unsigned n, unsigned sum, bool swapped) {
        char* p = reserve();
        if (!swapped) {
            sum += head(p, n, address, 0);
            p = hexcodec::copy_upper(digits, 2 * std::size_t{n}, p);
        } else {
            sum += head(p, n + (n & 1), address, 0);
            p = hexcodec::copy_upper_swapped(digits, n / 2, p);
            if (n & 1) {
                *p++ = '0';
                *p++ = '0';
                p = hexcodec::copy_upper(digits + 2 * (n - 1), 2, p);
            }
        }
        finish(p, sum);
    }
    void split(const DataRecord& r);

    std::size_t size_;             // of the buffer, less kPassSlack
    std::unique_ptr<char[]> buf_;  // left unwritten until lines are built in it
    std::FILE* f_ = nullptr;
    std::string name_;
    std::function<void()> before_end_;
    LineWatcher* watcher_ = nullptr;
    std::size_t len_ = 0;
    std::uint32_t in_force_ = 0;
    std::uint32_t watched_page_ = 0;  // in force at the start of the buffer
};

}  // namespace talvane
