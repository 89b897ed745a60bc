// Records counted from the end of the log, found by reading back from its end in pieces that
// grow until one holds enough, instead of reading the whole log.
//
// A piece is read from the first place in it where every reading from the start must pass: a
// whole record starts there, and no whole record that starts before it and reaches over it could
// keep going past it (each such record would be split there, as the scanner splits a record at a
// whole record that starts on one of its lines). From there on, the stretches are exactly those
// a reading from the start gives, damaged ones included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace novex {

struct RecordFromEnd {
    bool found = false;  // the log holds at least the number asked for
    uint64_t offset = 0, length = 0;
    // Counted from the start, when the reading went back to it; else unknown.
    std::optional<size_t> position;
    size_t records = 0;  // when not found: every whole record of the log
};

// The most records a pick from the end counts back over; further back is read forward.
constexpr uint64_t most_records_from_end = 4096;

// The `n`th whole record from the end of the regular file `fd` (the last is 1; n at most
// most_records_from_end), its first read asking for `piece` bytes. Returns errno of a failed
// read (or of fstat), else 0.
int record_from_end(int fd, uint64_t n, RecordFromEnd& out, uint64_t piece = uint64_t{256} << 10);

}  // namespace novex
