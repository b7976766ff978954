#include "engine/srec/line_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LINE_READER_SSE2 1
#endif

namespace talvane {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Index of the first CR or LF among the n characters at p, or n: one pass for both, 16
// characters at a time.
std::size_t find_line_end(const char* p, std::size_t n) {
    std::size_t i = 0;
#ifdef LINE_READER_SSE2
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; i + 16 <= n; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(c, lf), _mm_cmpeq_epi8(c, cr)));
        if (hits != 0)
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hits)));
    }
#endif
    for (; i < n; ++i) {
        if (p[i] == '\n' || p[i] == '\r') return i;
    }
    return n;
}

}  // namespace

LineReader::LineReader(std::size_t limit, std::size_t block)
    : limit_(limit),
      size_(std::max(block, 2 * (limit + 1) + kReadAlign)),
      store_(std::make_unique_for_overwrite<char[]>(size_ + kReadAlign + hexcodec::kPassSlack)) {
    void* at = store_.get();
    std::size_t room = size_ + kReadAlign;
    buf_ = static_cast<char*>(std::align(kReadAlign, size_, at, room));
    // Read past what is buffered, never used: set once so that it is never undefined.
    std::memset(buf_ + size_, 0, hexcodec::kPassSlack);
}

void LineReader::attach(std::FILE* f) {
    f_ = f;
    pos_ = end_ = 0;
    eof_ = failed_ = after_cr_ = skip_rest_ = false;
    error_number_ = 0;
}

bool LineReader::next(std::string_view& line) {
    if (skip_rest_) skip_rest();
    for (;;) {
        if (pos_ == end_ && !refill()) return false;
        const char* base = buf_;
        if (after_cr_) {
            after_cr_ = false;
            if (base[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        // A line end within limit + 1 characters, or the line is too long.
        const std::size_t window = std::min(end_ - pos_, limit_ + 1);
        const std::size_t scan = find_line_end(base + pos_, window);
        if (scan < window) {
            line = std::string_view(base + pos_, scan);
            after_cr_ = base[pos_ + scan] == '\r';
            pos_ += scan + 1;
            return true;
        }
        if (window > limit_) return long_line(line);
        if (eof_) {
            line = std::string_view(base + pos_, end_ - pos_);
            pos_ = end_;
            return true;
        }
        refill();
    }
}

std::string_view LineReader::ahead_slow() {
    if (skip_rest_) skip_rest();
    // One more for the LF that may still belong to the last line.
    if (end_ - pos_ < limit_ + 2) refill();
    if (after_cr_ && pos_ < end_) {
        after_cr_ = false;
        if (buf_[pos_] == '\n') ++pos_;
    }
    return {buf_ + pos_, end_ - pos_};
}

// The line at pos_ holds more than limit_ characters. Its head stays buffered; the blanks
// after it are dropped as they are read.
bool LineReader::long_line(std::string_view& line) {
    std::size_t at = limit_;  // from pos_: what is read of the line so far
    for (;;) {
        while (pos_ + at < end_ && is_blank(buf_[pos_ + at])) ++at;
        if (pos_ + at < end_) {
            const char c = buf_[pos_ + at];
            if (c == '\n' || c == '\r') {
                after_cr_ = c == '\r';
            } else {
                buf_[pos_ + limit_] = c;
                skip_rest_ = true;
            }
            line = std::string_view(buf_ + pos_, skip_rest_ ? limit_ + 1 : limit_);
            pos_ += at + 1;
            return true;
        }
        end_ = pos_ + limit_;
        at = limit_;
        if (!refill()) {
            line = std::string_view(buf_ + pos_, limit_);
            pos_ = end_;
            return true;
        }
    }
}

void LineReader::skip_rest() {
    skip_rest_ = false;
    for (;;) {
        if (pos_ == end_ && !refill()) return;
        const char* base = buf_ + pos_;
        const std::size_t n = end_ - pos_;
        const auto* lf = static_cast<const char*>(std::memchr(base, '\n', n));
        const auto* cr = static_cast<const char*>(
            std::memchr(base, '\r', lf != nullptr ? static_cast<std::size_t>(lf - base) : n));
        if (cr != nullptr || lf != nullptr) {
            const char* stop = cr != nullptr ? cr : lf;
            pos_ += static_cast<std::size_t>(stop - base) + 1;
            after_cr_ = cr != nullptr;
            return;
        }
        pos_ = end_;
    }
}

bool LineReader::refill() {
    if (eof_) return false;
    // What is kept moves up to a cache line's start, where the read begins; whole pages are
    // read while there is room, so that each read starts at a page of the file. The kernel's
    // copy runs fastest so.
    const std::size_t kept = end_ - pos_;
    const std::size_t lead = (kReadAlign - kept % kReadAlign) % kReadAlign;
    if (pos_ != lead) std::memmove(buf_ + lead, buf_ + pos_, kept);
    pos_ = lead;
    end_ = lead + kept;
    std::size_t want = size_ - end_;
    if (want >= kReadPage) want -= want % kReadPage;
    errno = 0;
    const std::size_t n = std::fread(buf_ + end_, 1, want, f_);
    end_ += n;
    if (n == 0) {
        eof_ = true;
        failed_ = std::ferror(f_) != 0;
        if (failed_) error_number_ = errno;
        return false;
    }
    return true;
}

}  // namespace talvane
