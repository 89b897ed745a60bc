// The message being composed: twenty texts, every one stored upper-cased and none validated.
// Filled anew for every message; the twelve text lines start empty.
#pragma once

#include <array>

#include "console/text.h"

namespace novex {

struct MessageForm {
    // Header (typed in place on rows 3 and 4 of the menu screen).
    Text your_call, origin_call, priority, handling, date, utc_time, message_number;
    // Addressee and sender.
    Text to, address_line_1, address_line_2, city, state, zip_code, telephone;
    Text from, from_call;
    // Message text, lines 1 to 12 at indexes 0 to 11, and the signature.
    std::array<Text, 12> text_lines;
    Text signature;
};

}  // namespace novex
