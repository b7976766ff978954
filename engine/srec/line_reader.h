#pragma once
// Reads a stream in large blocks and hands out lines: LF, CR LF and a lone CR end a line.
// Memory stays flat for any line: only the first `limit` characters of a line are kept, and
// what follows them is reduced as it streams past (see next()).

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

#include "engine/hex/digit_pass.h"

namespace talvane {

class LineReader {
  public:
    explicit LineReader(std::size_t limit, std::size_t block = std::size_t{1} << 16);

    void attach(std::FILE* f);
    // Next line without its line end; false at the end of the stream. A line longer than the
    // limit comes back as its first `limit` characters when the rest is blanks (space, tab),
    // or as those followed by the first other character; the rest of such a line is skipped.
    bool next(std::string_view& line);
    // What is buffered from the start of the next line: at least `limit` + 1 characters
    // unless the stream ends first, and kPassSlack more are readable past it. next() still
    // reads that line whatever is done with it.
    std::string_view ahead() {
        if (after_cr_ || skip_rest_ || end_ - pos_ < limit_ + 2) return ahead_slow();
        return {buf_ + pos_, end_ - pos_};
    }
    // Takes the next line as the first n characters of ahead(); the character after them is
    // its line end, CR or LF.
    void take_line(std::size_t n) {
        pos_ += n + 1;
        if (buf_[pos_ - 1] == '\r') {
            // CR LF together when both are buffered.
            if (pos_ < end_ && buf_[pos_] == '\n')
                ++pos_;
            else
                after_cr_ = true;
        }
    }
    // Takes n characters of ahead(), whole lines with their line ends.
    void skip(std::size_t n) { pos_ += n; }
    // True when a read failed before the end was reached.
    bool failed() const { return failed_; }
    // The system's errno for that read; 0 when it gave none.
    int error_number() const { return error_number_; }

  private:
    std::string_view ahead_slow();
    bool long_line(std::string_view& line);
    void skip_rest();
    // Reads more after what is kept; false at the end of the stream.
    bool refill();

    static constexpr std::size_t kReadAlign = 64;   // reads start at a cache line
    static constexpr std::size_t kReadPage = 4096;  // and read whole pages

    std::size_t limit_;
    std::size_t size_;  // of the buffer
    std::unique_ptr<char[]> store_;
    char* buf_ = nullptr;  // in store_, at a cache line; left unwritten until read into;
                           // kPassSlack more

    std::FILE* f_ = nullptr;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
    int error_number_ = 0;
    bool after_cr_ = false;   // the last line ended with CR: an LF next belongs to it
    bool skip_rest_ = false;  // the last line was cut: its rest is still to be skipped
};

}  // namespace talvane
