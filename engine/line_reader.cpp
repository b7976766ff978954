/*
 * Splits a stream into lines ended by LF, CR or CR LF, handing back views into its own buffer that
 * hold only until the next call. next() looks for an end within limit + 1 characters; a longer
 * line is cut to its first limit characters, with one more character when something but blanks
 * follows, and the rest is skipped on the next call. refill() slides the unread bytes to the front
 * and reads after them, which clears the cached CR position. after_cr_ carries a CR across calls,
 * so that an LF following it is not taken for an empty line.
 */
#include "engine/line_reader.h"

#include <algorithm>
#include <cstring>

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

// At least 2 × (limit + 1) bytes: refill() is only asked for more while at most limit unread bytes
// stay, so there is always room to read.
LineReader::LineReader(std::size_t limit, std::size_t block)
    : limit_(limit), buf_(std::max(block, 2 * (limit + 1))) {}

void LineReader::attach(std::FILE* f) {
    f_ = f;
    pos_ = end_ = 0;
    eof_ = failed_ = after_cr_ = skip_rest_ = cr_valid_ = false;
}

bool LineReader::next(std::string_view& line) {
    if (skip_rest_) skip_rest();
    for (;;) {
        if (pos_ == end_ && !refill()) return false;
        const char* base = buf_.data();
        // The previous line ended in a CR; an LF right after it is part of that end.
        if (after_cr_) {
            after_cr_ = false;
            if (base[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        // A line end within limit + 1 characters, or the line is too long.
        const std::size_t window = std::min(end_ - pos_, limit_ + 1);
        const auto* lf = static_cast<const char*>(std::memchr(base + pos_, '\n', window));
        const std::size_t scan =
            lf != nullptr ? static_cast<std::size_t>(lf - (base + pos_)) : window;
        const std::size_t cr_at = next_cr();
        // A CR counts only before the first LF of the window, so "S1..\r\n" ends at the CR and the
        // LF is swallowed on the next call.
        const char* cr = cr_at < pos_ + scan ? base + cr_at : nullptr;
        if (cr != nullptr || lf != nullptr) {
            const char* stop = cr != nullptr ? cr : lf;
            line = std::string_view(base + pos_, static_cast<std::size_t>(stop - (base + pos_)));
            pos_ = static_cast<std::size_t>(stop - base) + 1;
            after_cr_ = cr != nullptr;
            return true;
        }
        if (window > limit_) return long_line(line);
        // The stream ended mid-line: the remainder is the last line, without an end.
        if (eof_) {
            line = std::string_view(base + pos_, end_ - pos_);
            pos_ = end_;
            return true;
        }
        // Fewer than limit + 1 characters and no end: they are kept and more is read; at end of
        // file the next pass returns them.
        refill();
    }
}

// The line at pos_ holds more than limit_ characters. Its head stays at the front of the
// buffer; the blanks after it are dropped as they are read.
bool LineReader::long_line(std::string_view& line) {
    // The memmove below moves the bytes, so the cached CR position no longer holds.
    cr_valid_ = false;
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
    // Blanks after the head are dropped; a line end makes the line the head alone; any other
    // character is kept at limit_ as a mark of excess. Example, limit 4: "ABCD  X\n" gives
    // "ABCDX", and the next call skips to past the LF.
    std::size_t at = limit_;
    for (;;) {
        while (at < end_ && is_blank(buf_[at])) ++at;
        if (at < end_) {
            const char c = buf_[at];
            if (c == '\n' || c == '\r') {
                after_cr_ = c == '\r';
            } else {
                buf_[limit_] = c;
                skip_rest_ = true;
            }
            line = std::string_view(buf_.data(), skip_rest_ ? limit_ + 1 : limit_);
            pos_ = at + 1;
            return true;
        }
        // Everything read past the head was blank: end_ goes back to the head and more is read.
        end_ = at = limit_;
        if (!refill()) {
            line = std::string_view(buf_.data(), limit_);
            pos_ = end_;
            return true;
        }
    }
}

std::size_t LineReader::find_cr() {
    const void* cr = std::memchr(buf_.data() + pos_, '\r', end_ - pos_);
    cr_ =
        cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - buf_.data()) : end_;
    cr_valid_ = true;
    return cr_;
}

// Drops the rest of a cut line through its end, noting a CR so a following LF is skipped too.
void LineReader::skip_rest() {
    skip_rest_ = false;
    for (;;) {
        if (pos_ == end_ && !refill()) return;
        const char* base = buf_.data() + pos_;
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

// A read of 0 bytes means end of file or an error, which ferror() tells apart into failed_; after
// that no further read is tried.
bool LineReader::refill() {
    if (eof_) return false;
    cr_valid_ = false;
    const std::size_t kept = end_ - pos_;
    if (pos_ > 0) std::memmove(buf_.data(), buf_.data() + pos_, kept);
    pos_ = 0;
    end_ = kept;
    const std::size_t n = std::fread(buf_.data() + end_, 1, buf_.size() - end_, f_);
    end_ += n;
    if (n == 0) {
        eof_ = true;
        failed_ = std::ferror(f_) != 0;
        return false;
    }
    return true;
}
