#pragma once
// Reads a stream in large blocks and hands out whole lines of any length.

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

class LineReader {
  public:
    explicit LineReader(std::size_t block = std::size_t{1} << 16);

    void attach(std::FILE* f);
    // Next line without its line end (LF, or CR LF); false at the end of the stream.
    bool next(std::string_view& line);
    // True when a read failed before the end was reached.
    bool failed() const { return failed_; }

  private:
    void refill();

    std::vector<char> buf_;
    std::FILE* f_ = nullptr;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};
