// The log read from start to end in constant memory, as a sequence of stretches: whole records,
// and every stretch between them that is not one (a record cut short or damaged, stray bytes,
// end-of-file marks), each with its byte offset.
//
// A record starts at a separator line, also one that follows stray bytes on the same line (an
// append after a failed write starts wherever that write stopped). Where a record's own line
// ends with a line of 78 "=" and a whole record starts there, the stretch before it is reported
// as not whole and marked ambiguous: it may be a record whose last field ends with "=", or,
// far likelier, a record cut short and followed by the next one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "record/record_parser.h"

namespace novex {

struct LogStretch {
    enum class Kind : uint8_t { Record, Fragment, StrayBytes, EndOfFileMarks } kind;
    uint64_t offset = 0;
    uint64_t length = 0;
    // Record: its fields; `bytes` is the record as stored, valid until the next call.
    LogRecord record;
    std::string_view bytes;
    // Fragment: where and why the layout stopped matching; `ambiguous` as above.
    ParseFailure failure;
    bool ambiguous = false;
    // A stretch that is not a record, stopped at the scanner's limit: it may go on past it.
    bool at_limit = false;
};

// What one read of the log asks for: the window stays in the processor's cache.
constexpr size_t log_read_size = size_t{128} << 10;

class LogScanner {
  public:
    // Reads from the descriptor (not closed here) from its current position.
    explicit LogScanner(int fd);
    // Reads from byte `offset` of the file on, by pread: the descriptor's position is left as it
    // is, so scanners on several threads can share one descriptor. `read_size` is how much one
    // read asks for.
    LogScanner(int fd, uint64_t offset, size_t read_size);
    // A scanner of the second kind started again at `offset`, its buffer kept; `limit` is where
    // a stretch that is not a record is stopped (at_limit), so that a scanner of one window of
    // a long damaged stretch reads no further than its window and a record's length. Reads stop
    // at the limit; past it they ask only for what the record being read needs.
    void restart(uint64_t offset, uint64_t limit = UINT64_MAX);
    // The next stretch; false at the end of the log or on a read error (see error()).
    bool next(LogStretch& out);
    // errno of a failed read, else 0.
    int error() const { return error_; }

  private:
    // Makes at least `want` bytes (or all that is left) available from pos_.
    void fill(size_t want);
    std::string_view window() const;
    // The start of the next separator line from pos_ + from on (`found`), else how far the
    // window can be taken as not starting one.
    size_t next_start(size_t from, bool& found);
    void consume(size_t length);
    // A stretch that is not a record, `length` bytes long in the window and on across refills
    // until a separator line is found.
    void stray(LogStretch& out, size_t length, bool found, bool ambiguous);

    // The window's bytes, allocated and never zeroed: only those read into are ever looked at,
    // and zeroing the look-ahead cost a small log's whole read as much again.
    class Buffer {
      public:
        // n bytes, their contents undefined until written.
        void allocate(size_t n) {
            bytes_ = std::make_unique_for_overwrite<char[]>(n);
            size_ = n;
        }
        char* data() { return bytes_.get(); }
        size_t size() const { return size_; }
        operator std::string_view() const { return {bytes_.get(), size_}; }

      private:
        std::unique_ptr<char[]> bytes_;
        size_t size_ = 0;
    };

    int fd_;
    bool positioned_ = false;
    uint64_t read_offset_ = 0;  // of the next pread
    size_t read_size_;
    int error_ = 0;
    bool eof_ = false;
    Buffer buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    uint64_t offset_ = 0;  // of buffer_[pos_] in the log
    uint64_t limit_ = UINT64_MAX;
    ParseFailure last_failure_;
};

}  // namespace novex
