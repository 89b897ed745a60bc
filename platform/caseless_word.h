// A word looked for in text with the letters a to z matched in either case and every other byte
// as it is, the way ascii_upper compares. Two of the word's bytes are looked for together at 64
// places at once, each letter folded to one case by a single OR; only where both stand at their
// distance is the whole word compared. The vector forms need SSE2, the wide one AVX2 (asked at
// run time); elsewhere, and in a text too short for a block, each place is compared in turn.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace novex {

class CaselessWord {
  public:
    // `word` in any case. `first` and `second` are places in it (below its length, the same
    // place where it has one byte) whose bytes are looked for together: the rarer they are, the
    // fewer places are compared whole.
    CaselessWord(std::string_view word, size_t first, size_t second);

    // Whether `text` holds the word (an empty word is in every text), by the fastest form this
    // processor runs.
    bool in(std::string_view text) const;

    // Each form by itself, so that tests can hold them to one another. in_wide only where
    // wide_bytes_work() (byte_bits.h) says so.
    bool in_plain(std::string_view text) const;
    bool in_narrow(std::string_view text) const;
    bool in_wide(std::string_view text) const;

    // The bytes looked for together: each is compared after an OR with its fold (0x20 for a
    // letter, else 0).
    struct Probe {
        size_t place = 0;
        char byte = 0;
        char fold = 0;
    };
    const Probe& first() const { return first_; }
    const Probe& second() const { return second_; }
    size_t size() const { return word_.size(); }
    // Whether the whole word stands at `start`, which has size() bytes.
    bool at(const char* start) const;

  private:
    std::string word_;  // upper case
    Probe first_, second_;
};

}  // namespace novex
