// The check of a radiogram by the ARRL's counting rules, and what a relaying station would query
// in its text.
//
// The text is the record's text lines before the one holding END (all twelve when there is
// none). Every group, a run of characters between blanks or line ends, counts one, whatever it
// holds: a number of any length, X for a period, a group with a / or an R for a decimal point
// inside. A text that holds an ARL numbered radiogram (the group ARL followed by a spelled-out
// number, as in ARL FORTY SIX) has its check prefixed "ARL ".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record/record_parser.h"
#include "record/text_groups.h"

namespace novex {

struct MessageCheck {
    size_t groups = 0;
    bool arl = false;
};

// Returns the message text of a record: its text lines before the END line.
std::span<const Text> message_text(const LogRecord& record);

MessageCheck text_check(std::span<const Text> lines);
MessageCheck text_check(std::span<const std::string_view> lines);
// The check of the record's message text, read from the record's views.
MessageCheck message_check(const LogRecord& record);

// Returns the check as the preamble gives it: "6", "ARL 25".
std::string check_text(MessageCheck check);

// What a relay would query, one sentence each, in the order of the text, by the ARRL's rules
// (text_advice.h): each group it cannot send as it is, with what to write instead.
std::vector<std::string> text_warnings(std::span<const Text> lines);

}  // namespace novex
