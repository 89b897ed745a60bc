// The preamble by the ARRL's rules: the date and the time filed written as a radiogram gives them,
// and what a relay would query in the preamble's groups.
//
// The date goes as month and day, "MAR 5", from any form a date field is typed in ("MAR 5",
// "5 MAR 2026", "2026-03-05", "3/5", "3/5/26"). The time filed goes as UTC, "1415Z" (the
// field is the UTC time, so four figures alone are UTC), or as local time with its zone as one
// group, "1830EST". A date or time that cannot be read so is never guessed: it has no written
// form, and the queries say why.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace novex {

std::optional<std::string> preamble_date(std::string_view typed);
std::optional<std::string> preamble_time(std::string_view typed);

// The preamble's groups as the record gives them (blanks trimmed), before anything is written
// for them; `precedence` and `handling` as typed.
struct TypedPreamble {
    std::string number, precedence, handling, station, place, time, date;
};

// One sentence for each group a relay would query: a message number that is not figures or has
// leading zeros, a precedence other than the four (or TEST and one of them), handling other than
// HXA to HXG as the rules combine them, a station of origin that is no call sign, no place of
// origin, a time filed or a date that cannot be read.
std::vector<std::string> preamble_queries(const TypedPreamble& typed);

}  // namespace novex
