#include "engine/line_reader.h"

#include <cstring>

LineReader::LineReader(std::size_t block) : buf_(block) {}

void LineReader::attach(std::FILE* f) {
    f_ = f;
    pos_ = end_ = 0;
    eof_ = failed_ = false;
}

bool LineReader::next(std::string_view& line) {
    for (;;) {
        const char* base = buf_.data();
        const void* nl = std::memchr(base + pos_, '\n', end_ - pos_);
        std::size_t stop;
        std::size_t after;
        if (nl != nullptr) {
            stop = static_cast<std::size_t>(static_cast<const char*>(nl) - base);
            after = stop + 1;
        } else if (eof_) {
            if (pos_ == end_) return false;
            stop = after = end_;
        } else {
            refill();
            continue;
        }
        std::size_t len = stop - pos_;
        if (len > 0 && base[stop - 1] == '\r') --len;
        line = std::string_view(base + pos_, len);
        pos_ = after;
        return true;
    }
}

void LineReader::refill() {
    const std::size_t kept = end_ - pos_;
    if (pos_ > 0) std::memmove(buf_.data(), buf_.data() + pos_, kept);
    pos_ = 0;
    end_ = kept;
    // Only a line longer than the whole buffer makes it grow.
    if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
    const std::size_t n = std::fread(buf_.data() + end_, 1, buf_.size() - end_, f_);
    end_ += n;
    if (n == 0) {
        eof_ = true;
        failed_ = std::ferror(f_) != 0;
    }
}
