// The ARRL numbered radiograms (the ARRL's list FSD-3): each text with its number, the words it
// is sent as after ARL ("FORTY SIX"), and the blanks its fill-ins go into; the ARL texts of a
// message found in its groups and spelled out for the delivery copy.
//
// In a message an ARL text is the group ARL, the number spelled out, then its fill-ins: each
// fill-in runs to the next X (the last one to the end of the text or the next ARL), as the
// ARRL writes them ("ARL SIXTY TWO CHRISTMAS X ...").
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace novex {

struct ArlText {
    int number = 0;
    std::string_view words;    // "FORTY SIX"
    std::string_view meaning;  // each blank is "___"
};

std::span<const ArlText> arl_texts();

// The list's entry for a number or for its words; nullptr when the list has none.
const ArlText* arl_text(int number);
const ArlText* arl_text(std::string_view words);

// How many blanks an entry's meaning holds.
size_t arl_blanks(const ArlText& text);

// A number from 1 to 99 spelled out as ARL texts are sent ("FORTY SIX"); empty for any other.
std::string spelled_out(int number);

// The spelled-out number that starts at `groups[at]` (one or two groups: "FORTY SIX", "SIXTY"),
// the longer reading first when both name an entry of the list; 0 groups when none starts there.
struct SpelledNumber {
    int number = 0;
    size_t groups = 0;
};
SpelledNumber spelled_number_at(std::span<const std::string_view> groups, size_t at);

// Every ARL text of the groups in order, spelled out for the addressee: "ARL FORTY SIX: Greetings
// on your birthday and best wishes for many more to come." Fill-ins stand in their blanks; a
// number the list lacks is said so.
std::vector<std::string> arl_meanings(std::span<const std::string_view> groups);

}  // namespace novex
