// The rules every program that writes the log or the rescue file keeps, held once so that the
// editor and novex-log always write where the other looks: the end-of-file mark, where an append
// goes, and how long a writer waits for another's lock (file_lock.h says how the lock is held).
#pragma once

#include <cstdint>
#include <string_view>

namespace novex {

// Code 26 (Ctrl-Z), DOS's end-of-file mark: a reader stops at it, an append overwrites it.
constexpr char end_of_file_mark = 0x1A;

// An append looks no further back from the end than this for an end-of-file mark.
constexpr uint64_t append_tail_length = 128;

// How long a writer waits for another program's lock before it gives up (another writer of this
// system is waited for as long as it holds the lock).
constexpr int lock_wait_ms = 30000;

// Where the bytes that append_point() needs start, in a file of `size` bytes.
constexpr uint64_t append_tail_start(uint64_t size) {
    return size > append_tail_length ? size - append_tail_length : 0;
}

// Where an append writes into a file of `size` bytes, given `tail`, its bytes from
// append_tail_start(size) to the end: at the first end-of-file mark among them, else at the end.
constexpr uint64_t append_point(uint64_t size, std::string_view tail) {
    const size_t mark = tail.find(end_of_file_mark);
    return mark == std::string_view::npos ? size : append_tail_start(size) + mark;
}

}  // namespace novex
