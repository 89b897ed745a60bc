// The scanner's window: a buffer refilled by large reads, always holding two whole records'
// worth ahead of the position so that a record and any record starting inside it can be read.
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

}  // namespace

LogScanner::LogScanner(int fd) : fd_(fd), read_size_(log_read_size) {
    // A small file gets a buffer of its size.
    struct stat st {};
    size_t size = log_read_size;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) < log_read_size)
        size = static_cast<size_t>(st.st_size) + 1;
    buffer_.resize(size + look_ahead);
}

LogScanner::LogScanner(int fd, uint64_t offset, size_t read_size)
    : fd_(fd), positioned_(true), read_offset_(offset), read_size_(read_size), offset_(offset) {
    buffer_.resize(read_size + look_ahead);
}

void LogScanner::restart(uint64_t offset, uint64_t limit) {
    read_offset_ = offset_ = offset;
    limit_ = limit;
    pos_ = end_ = 0;
    eof_ = false;
    error_ = 0;
    last_failure_ = {};
}

std::string_view LogScanner::window() const {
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
        const size_t room = std::min(buffer_.size() - end_, read_size_);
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
    fill(1);
    for (;;) {
        const std::string_view bytes = window();
        if (bytes.empty()) return false;
        const bool enough = eof_ || bytes.size() >= look_ahead;
        if (!enough && bytes.size() < separator_line().size()) {
            fill(look_ahead);
            continue;
        }
        if (!bytes.starts_with(separator_line())) break;
        SeparatorLines inside;
        const size_t length = parse_record(bytes, out.record, last_failure_, inside);
        if (!enough && (length == 0 ? last_failure_.cut_short : inside.count > 0)) {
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
