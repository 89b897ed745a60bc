// The column rule of output written to a channel, in one home for the channels and for every
// formatter that must give the same bytes (the message record): a carriage return goes back to
// column 0, every code from 32 up moves one on, other control codes stay, and the count is 8-bit
// (255 moves on to 0). A zone end pads with 1 to 14 blanks to the next multiple of 14.
#pragma once

#include <cstddef>
#include <cstdint>

namespace novex {

constexpr int print_zone_width = 14;

constexpr uint8_t column_after(uint8_t column, char c) {
    const auto code = static_cast<uint8_t>(c);
    if (code == '\r') return 0;
    if (code >= 32) return static_cast<uint8_t>(column + 1);
    return column;
}

// Never 0: a text that ends on a zone's edge is followed by a whole zone of blanks.
constexpr size_t blanks_to_next_zone(unsigned column) {
    return static_cast<size_t>(print_zone_width - static_cast<int>(column % print_zone_width));
}

}  // namespace novex
