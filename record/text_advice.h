// What an experienced traffic handler would query in a radiogram's text, by the ARRL's rules, and
// the text as it should be sent: each group that a relay cannot send as it is gets the groups to
// write instead and the rule that says so.
//
// The rules, each a row of one table in the source with where it is written: a decimal point is
// R (146R52), an address spells its periods DOT and its @ AT, initials are groups of their own
// (J D SMITH), an abbreviation's period is dropped (ST LOUIS), the final period is dropped (X is
// never the last group), a period or a semicolon inside the text is X, an apostrophe is dropped
// (DONT), other punctuation is spelled out (QUERY, DASH, COMMA...), a telephone number goes as
// groups of three and four figures, an ARL number is spelled out (ARL FORTY SIX) and is one of the
// ARRL's list, and a text holds no more than 25 groups.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace novex {

struct TextAdvice {
    std::vector<std::string> queries;  // one sentence each, in the order of the text
    std::vector<std::string> sent;     // the groups as they should be sent
    bool rewritten = false;            // whether `sent` differs from the groups given
};

TextAdvice text_advice(std::span<const std::string_view> groups);

}  // namespace novex
