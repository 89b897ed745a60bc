// The scanner's window: a buffer refilled by large reads when a record runs past the bytes at
// hand, holding two whole records' worth ahead of the position where a record may start inside
// another, so that both can be read.
#include "log/reader/log_scanner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files/log_file_rules.h"

namespace novex {

namespace {

constexpr size_t look_ahead = 2 * max_record_bytes;
// The least a read past the limit asks for: the record that ends a window mostly ends within it.
constexpr size_t past_limit_read = size_t{4} << 10;

}  // namespace

LogScanner::LogScanner(int fd) : fd_(fd), read_size_(log_read_size) {
    // A small file gets a buffer of its size.
    struct stat st {};
    size_t size = log_read_size;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) < log_read_size)
        size = static_cast<size_t>(st.st_size) + 1;
    buffer_.allocate(size + look_ahead);
}

LogScanner::LogScanner(int fd, uint64_t offset, size_t read_size)
    : fd_(fd), positioned_(true), read_offset_(offset), read_size_(read_size), offset_(offset) {
    buffer_.allocate(read_size + look_ahead);
}

void LogScanner::restart(uint64_t offset, uint64_t limit) {
    read_offset_ = offset_ = offset;
    limit_ = limit;
    pos_ = end_ = 0;
    eof_ = false;
    error_ = 0;
    last_failure_ = {};
}

// Used here alone: inlined where a record is read.
inline std::string_view LogScanner::window() const {
    return std::string_view(buffer_).substr(pos_, end_ - pos_);
}

void LogScanner::fill(size_t want) {
    if (eof_ || end_ - pos_ >= want) return;
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    while (!eof_ && end_ < want) {
        size_t room = std::min(buffer_.size() - end_, read_size_);
        // A scanner of one window reads up to its limit, and past it only what it wants (at
        // least as much again as it has read there, so a long record takes few reads): the
        // next window is another thread's.
        if (positioned_ && limit_ != UINT64_MAX) {
            if (read_offset_ < limit_)
                room = static_cast<size_t>(std::min<uint64_t>(room, limit_ - read_offset_));
            else
                room = std::min(room, std::max({want - end_, past_limit_read,
                                                static_cast<size_t>(read_offset_ - limit_)}));
        }
        const ssize_t got = positioned_ ? ::pread(fd_, buffer_.data() + end_, room,
                                                  static_cast<off_t>(read_offset_))
                                        : ::read(fd_, buffer_.data() + end_, room);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error_ = errno;
        if (got <= 0) {
            eof_ = true;
            break;
        }
        end_ += static_cast<size_t>(got);
        read_offset_ += static_cast<uint64_t>(got);
    }
}

size_t LogScanner::next_start(size_t from, bool& found) {
    const std::string_view bytes = window();
    const size_t sep = separator_line().size();
    found = false;
    // The first separator ends at a line end at least `sep` bytes on.
    size_t at = from + sep - 1;
    while (at < bytes.size()) {
        const void* lf = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
        if (!lf) break;
        const size_t end = static_cast<const char*>(lf) - bytes.data();
        if (ends_with_separator(bytes, end)) {
            found = true;
            return end + 1 - sep;
        }
        at = end + 1;
    }
    // Bytes that could begin a separator line whose end is not read yet stay.
    if (eof_ || bytes.size() < from + sep) return bytes.size();
    return std::max(from, bytes.size() - (sep - 1));
}

void LogScanner::consume(size_t length) {
    pos_ += length;
    offset_ += length;
}

void LogScanner::stray(LogStretch& out, size_t length, bool found, bool ambiguous) {
    out.offset = offset_;
    out.ambiguous = ambiguous;
    out.bytes = {};
    out.kind = window().starts_with(separator_line()) ? LogStretch::Kind::Fragment
                                                      : LogStretch::Kind::StrayBytes;
    out.failure = last_failure_;
    bool only_marks = true;
    uint64_t total = 0;
    // On across refills, up to where a whole record starts, or to the limit.
    for (;;) {
        if (!ambiguous && offset_ < limit_ && limit_ - offset_ < length)
            length = static_cast<size_t>(limit_ - offset_);
        const std::string_view piece = window().substr(0, length);
        only_marks =
            only_marks && piece.find_first_not_of(end_of_file_mark) == std::string_view::npos;
        total += length;
        consume(length);
        if (ambiguous || offset_ == limit_) break;
        fill(look_ahead);
        if (window().empty()) break;
        // A separator line that starts no whole record (a text line of "=", say) is part of
        // the same stretch.
        if (found) {
            LogRecord record;
            ParseFailure ignored;
            SeparatorLines unused;
            if (parse_record(window(), record, ignored, unused) > 0) break;
        }
        length = next_start(found ? 1 : 0, found);
    }
    out.length = total;
    out.at_limit = !ambiguous && offset_ == limit_;
    if (only_marks && out.kind == LogStretch::Kind::StrayBytes)
        out.kind = LogStretch::Kind::EndOfFileMarks;
}

bool LogScanner::next(LogStretch& out) {
    // Reads are refilled only when a record runs past the bytes at hand, so that the window
    // stays small and nearly nothing is moved; the rarer paths below take the whole look-ahead.
    if (pos_ == end_) fill(1);
    for (;;) {
        const std::string_view bytes = window();
        if (bytes.empty()) return false;
        const bool enough = eof_ || bytes.size() >= look_ahead;
        if (!enough && bytes.size() < separator_line_size) {
            fill(separator_line_size);
            continue;
        }
        // A record read says a separator starts it: the separator is looked for apart only
        // where none is read.
        SeparatorLines inside;
        ParseFailure failure;
        const size_t length = parse_record(bytes, out.record, failure, inside);
        if (length == 0) {
            if (!starts_with_separator(bytes)) break;
            last_failure_ = failure;
        }
        // A record cut short by the end of the bytes read needs only a little more; one with a
        // separator line inside needs a whole record's worth after it.
        if (!enough && length == 0 && last_failure_.cut_short) {
            fill(bytes.size() + 1);
            continue;
        }
        if (!enough && length > 0 && inside.count > 0) {
            fill(look_ahead);
            continue;
        }
        if (length == 0) break;
        // A whole record starting on one of its own lines wins: see the header.
        for (size_t k = 0; k < std::min(inside.count, inside.offsets.size()); ++k) {
            LogRecord later;
            ParseFailure ignored;
            SeparatorLines unused;
            if (parse_record(bytes.substr(inside.offsets[k]), later, ignored, unused) > 0) {
                last_failure_ = {0, "a record starts on one of its lines"};
                stray(out, inside.offsets[k], true, true);
                return true;
            }
        }
        out.kind = LogStretch::Kind::Record;
        out.at_limit = false;
        out.offset = offset_;
        out.length = length;
        out.bytes = bytes.substr(0, length);
        out.ambiguous = false;
        pos_ += length;
        offset_ += length;
        return true;
    }
    // Not a record here: everything up to the next separator line is one stretch.
    fill(look_ahead);
    bool found = false;
    const size_t length = next_start(1, found);
    stray(out, length, found, false);
    return true;
}

}  // namespace novex
