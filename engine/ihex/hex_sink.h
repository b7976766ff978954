#pragma once
// Buffered Intel HEX output: record lines are built in place and written in large blocks.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine/hex/digit_pass.h"
#include "engine/hex/hex_codec.h"
#include "engine/image/rom_image.h"

// Intel HEX record types.
enum class IhexType : unsigned {
    data = 0,
    end_of_file = 1,
    extended_segment_address = 2,
};

// Puts the n bytes that 2n hex digits spell into the image from `at`, the two bytes of each
// pair exchanged if `swapped`.
void place_digits(RomImage& image, std::uint32_t at, const char* p, std::size_t n, bool swapped);

// Output lines end the platform's text way.
#ifdef _WIN32
inline constexpr char kLineEnd[] = "\r\n";
#else
inline constexpr char kLineEnd[] = "\n";
#endif

class HexSink {
  public:
    static constexpr std::size_t kMaxLine = 1 + 2 + 4 + 2 + 2 * 255 + 2 + sizeof kLineEnd - 1;

    explicit HexSink(std::size_t block = std::size_t{1} << 16);

    // `name` is the destination as a failed write reports it. Without a stream the lines
    // are built and dropped; with an image, the data records also fill it.
    void attach(std::FILE* f, std::string_view name, RomImage* image = nullptr);
    // Room for one record line; commit() ends it at `end`.
    char* reserve() {
        if (size_ - len_ < kMaxLine) flush();
        return buf_.get() + len_;
    }
    void commit(char* end) { len_ = static_cast<std::size_t>(end - buf_.get()); }
    // Room for one record line, and kPassSlack more, when there is room without a flush; else
    // nullptr.
    char* room() { return size_ - len_ < kMaxLine ? nullptr : buf_.get() + len_; }
    // Ends the data record line at room(), whose `count` data bytes' digits stand from
    // `line` + 9 and their address's digits in the four characters before: their sum is
    // `data_sum`, their address `address`; with an image, `digits` holds them as read.
    void end_copied_line(char* line, unsigned count, std::uint32_t address, unsigned data_sum,
                         const char* digits, bool swapped) {
        if (image_ != nullptr)
            place_digits(*image_, segment_base_ + address, digits, count, swapped);
        std::uint32_t address_digits;
        std::memcpy(&address_digits, line + 5, 4);
        line[0] = ':';
        std::memcpy(line + 1, hexcodec::kByteDigits[count].data(), 2);
        std::memcpy(line + 3, &address_digits, 4);
        line[7] = '0';
        line[8] = '0';
        const unsigned sum = count + (address >> 8) + (address & 0xFF) + data_sum;
        char* end = line + 9 + 2 * count;
        std::memcpy(end, hexcodec::kByteDigits[(0x100 - sum) & 0xFF].data(), 2);
        std::memcpy(end + 2, kLineEnd, sizeof kLineEnd - 1);
        commit(end + 2 + sizeof kLineEnd - 1);
    }
    // Writes what is buffered; reports 305 on failure.
    void flush();
    // Drops what is buffered (the run failed).
    void discard() { len_ = 0; }

    // The image being filled, or nullptr.
    RomImage* image() const { return image_; }
    // Where address 0000 of a data record lands: the segment in force times 16.
    std::uint32_t segment_base() const { return segment_base_; }
    void set_segment(unsigned value) { segment_base_ = std::uint32_t{value & 0xFFFFu} << 4; }

  private:
    std::size_t size_;             // of the buffer, less kPassSlack
    std::unique_ptr<char[]> buf_;  // left unwritten until lines are built in it
    std::FILE* f_ = nullptr;
    std::string name_;
    std::size_t len_ = 0;
    RomImage* image_ = nullptr;
    std::uint32_t segment_base_ = 0;
};

// One Intel HEX record line: ":" count address type data checksum.
class IhexLine {
  public:
    IhexLine(HexSink& sink, unsigned count, unsigned address, IhexType type)
        : sink_(sink), p_(sink.reserve()) {
        if (type == IhexType::data && sink.image() != nullptr) {
            image_ = sink.image();
            at_ = sink.segment_base() + (address & 0xFFFFu);
        }
        *p_++ = ':';
        const auto t = static_cast<unsigned>(type);
        hexcodec::encode4((count & 0xFF) << 24 | (address & 0xFFFF) << 8 | t, p_);
        p_ += 8;
        sum_ = (count & 0xFF) + (address >> 8 & 0xFF) + (address & 0xFF) + t;
    }
    void byte(unsigned b) {
        b &= 0xFF;
        *p_++ = hexcodec::kDigits[b >> 4];
        *p_++ = hexcodec::kDigits[b & 0xF];
        sum_ += b;
    }
    // One data byte.
    void data_byte(unsigned b) {
        byte(b);
        if (image_ != nullptr) image_->place_byte(at_++, static_cast<std::uint8_t>(b));
    }
    // n data bytes given as 2n hex digits whose bytes sum to `sum` (modulo 256).
    void digits(const char* p, std::size_t n, unsigned sum) {
        if (image_ != nullptr) place(p, n, false);
        p_ = hexcodec::copy_upper(p, 2 * n, p_);
        sum_ += sum;
    }
    // The same for the digits of `pairs` pairs of bytes, the two bytes of each pair exchanged.
    void digits_swapped(const char* p, std::size_t pairs, unsigned sum) {
        if (image_ != nullptr) place(p, 2 * pairs, true);
        p_ = hexcodec::copy_upper_swapped(p, pairs, p_);
        sum_ += sum;
    }
    void finish() {
        const unsigned check = (0x100 - (sum_ & 0xFF)) & 0xFF;
        byte(check);
        std::memcpy(p_, kLineEnd, sizeof kLineEnd - 1);
        p_ += sizeof kLineEnd - 1;
        sink_.commit(p_);
    }

  private:
    void place(const char* p, std::size_t n, bool swapped) {
        place_digits(*image_, at_, p, n, swapped);
        at_ += static_cast<std::uint32_t>(n);
    }

    HexSink& sink_;
    char* p_;
    unsigned sum_ = 0;
    RomImage* image_ = nullptr;  // set for a data record while an image is collected
    std::uint32_t at_ = 0;       // image address of the next data byte
};

// Extended segment address record for a page: value page * 0x1000, cut to 16 bits.
void write_segment(HexSink& sink, std::uint32_t page);
// End-of-file record ":00000001FF".
void write_eof(HexSink& sink);
