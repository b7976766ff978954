/*
 * Builds S-record text that is the same for a given seed. Each Record writes one line: 'S', the
 * type, then the count and each address and data byte as two uppercase hex digits, keeping a
 * running sum. finish() closes the line with the checksum. rom_source writes one S0 header naming
 * rom.bin, then S2 records of up to 32 bytes with 3-byte addresses, then an S8 end record.
 */
#include "rom_source.h"

#include <algorithm>
#include <cstdint>
#include <random>

namespace {

// Appends one S-record: type, byte count, address, data and checksum.
class Record {
  public:
    Record(std::string& out, char type, unsigned count, std::uint32_t address, int address_bytes)
        : out_(out) {
        out_ += 'S';
        out_ += type;
        byte(count);
        // The address is written most significant byte first: with 3 address bytes, shifts are 16,
        // 8 and 0, so address 0x20 gives 00 00 20.
        for (int shift = 8 * (address_bytes - 1); shift >= 0; shift -= 8) byte(address >> shift);
    }
    void byte(unsigned b) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        b &= 0xFF;
        out_ += kDigits[b >> 4];
        out_ += kDigits[b & 0xF];
        sum_ += b;
    }
    void finish() {
        // The checksum is the ones' complement of the low byte of the sum. For the S8 end record,
        // count 04 plus address 00 00 00 sums to 4, so it is 0xFF - 4 = 0xFB: "S804000000FB".
        byte(0xFF - (sum_ & 0xFF));
        out_ += '\n';
    }

  private:
    std::string& out_;
    unsigned sum_ = 0;
};

}  // namespace

std::string rom_source(std::size_t size, unsigned seed) {
    constexpr unsigned kRecordBytes = 32;
    std::string text;
    // A full data record is 77 characters: S2 (2), count (2), address (6), 32 data bytes (64),
    // checksum (2) and newline (1); the 64 spare cover the header and the end record.
    text.reserve(size / kRecordBytes * 77 + 64);

    const std::string name = "rom.bin";
    Record header(text, '0', static_cast<unsigned>(name.size() + 3), 0, 2);
    for (const char c : name) header.byte(static_cast<unsigned char>(c));
    header.finish();

    std::mt19937 random(seed);
    for (std::size_t at = 0; at < size; at += kRecordBytes) {
        // When size is not a multiple of 32, the last record is shorter; its count n + 4 adds the
        // 3 address bytes and the checksum byte.
        const auto n = static_cast<unsigned>(std::min<std::size_t>(kRecordBytes, size - at));
        Record data(text, '2', n + 4, static_cast<std::uint32_t>(at), 3);
        for (unsigned i = 0; i < n; ++i) data.byte(static_cast<unsigned>(random()));
        data.finish();
    }

    Record end(text, '8', 4, 0, 3);
    end.finish();
    return text;
}
