// The log's stretches, read by several threads at once and handed over in log order: exactly the
// stretches one LogScanner gives from the start, in constant memory.
//
// Each thread reads a window of the log with a scanner of its own that starts at the window's
// first separator line (the bytes before it are one stray piece). A scanner's stretches from a
// given byte on depend only on the bytes from there on, so where the stretches handed over so
// far end at the start of one of the next window's stretches (mostly they end where the record
// that reaches across the window's start ends, at that first separator line), that window's
// stretches from there on are the ones a single scanner would give; where they do not, one
// scanner reads on from where they end until they meet. Small logs are read by one scanner.
#pragma once

#include <cstdint>
#include <functional>

#include "log/reader/log_scanner.h"
#include "log/reader/output.h"

namespace novex {

// How the log is shared out: the size of a window and the most threads, the calling one among
// them; a file of fewer than four windows is read by one scanner. The threads are there for the
// wall time only: one thread's work on a byte is meant to stay within three times a plain
// search's (the exports; twice for the rest), so three threads bring the wall time down to that
// search's, and a fourth covers the hand-over and the processors' slower pace side by side.
// Each thread past that adds processor time and memory (two windows of text) to a wall time
// already below the search's.
struct ScanShape {
    uint64_t window = uint64_t{128} << 10;
    unsigned threads = 4;
};
// The window of a reading with a renderer: a window holds only a few fields and the renderer's
// text of each stretch, so a longer window costs little memory and halves the hand-overs. Two
// windows' text and a scanner's reads stay within a processor's own cache; windows a quarter
// as long cost nearly a tenth more processor time, in hand-overs.
constexpr uint64_t rendered_window = uint64_t{256} << 10;

// Work done for each stretch on the thread that read it: `render` writes into an output of the
// charset that only collects, and what it wrote is handed over with the stretch. It may only
// read the stretch and write the output. What else it reads is best captured by value: `each`
// writes the caller's variables on one thread while the others render, and a variable next to
// one it writes is fetched again from that thread's processor for every stretch.
struct StretchRenderer {
    Charset charset = Charset::Ascii;
    std::function<void(const LogStretch&, Output&)> render;
};

// Calls `each` for every stretch of the file from its start, in order, with what the renderer
// wrote for it (nothing without one); the stretch and that text are valid during the call. With
// a renderer the stretch comes without its record and its bytes: the renderer has seen them.
// The calls are made one at a time, each after the one before has returned, but on any of the
// reading threads (the calling thread among them); `render` is called on a copy of the renderer
// that each thread keeps, at the same time on several threads.
// Returns errno of a failed read, else 0; the stretches up to the failure have been handed over.
// What `each` or the renderer throws ends the reading and is thrown here once every thread has
// stopped; no stretch is handed over after it.
int scan_stretches(int fd, const std::function<void(const LogStretch&, std::string_view)>& each,
                   ScanShape shape = {}, const StretchRenderer* renderer = nullptr);

}  // namespace novex
