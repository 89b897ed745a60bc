// The preamble by the ARRL's rules: dates and times as they are written from every form they are
// typed in, and what a relay queries in the preamble.
#include "log/forms/preamble_rules.h"

#include <gtest/gtest.h>

namespace novex {
namespace {

TEST(PreambleRules, DatesGoAsMonthAndDay) {
    const std::pair<std::string, std::string> cases[] = {
        {"MAR 5", "MAR 5"},      {"5 MAR 2026", "MAR 5"},
        {"2026-03-05", "MAR 5"}, {"3/5/26", "MAR 5"},
        {"3/5", "MAR 5"},        {"MARCH 05", "MAR 5"},
        {"dec 21", "DEC 21"},    {"12-21", "DEC 21"},
        {"FEB 29", "FEB 29"},    {"MAR", ""},
        {"FEB 30", ""},          {"13/5", ""},
        {"TOMORROW", ""},        {"", ""},
    };
    for (const auto& [typed, written] : cases)
        EXPECT_EQ(preamble_date(typed).value_or(""), written) << typed;
}

TEST(PreambleRules, TimesGoAsUtcOrLocalWithTheirZone) {
    const std::pair<std::string, std::string> cases[] = {
        {"1415Z", "1415Z"},
        {"1415", "1415Z"},
        {"14:15 UTC", "1415Z"},
        {"0005 GMT", "0005Z"},
        {"1830 EST", "1830EST"},
        {"1830EST", "1830EST"},
        {"6:30 PM EST", "1830EST"},
        {"12:05 AM PDT", "0005PDT"},
        {"6:30 PM", ""},
        {"2400Z", ""},
        {"1860Z", ""},
        {"1830 XYZ", ""},
        {"NOON", ""},
        {"13:00 PM EST", ""},
    };
    for (const auto& [typed, written] : cases)
        EXPECT_EQ(preamble_time(typed).value_or(""), written) << typed;
}

TEST(PreambleRules, ARelayQueriesWhatTheRulesDoNotAllow) {
    const TypedPreamble good{"101", "R", "HXG", "W1AW", "NEWINGTON CT", "1415Z", "DEC 21"};
    struct Case {
        TypedPreamble p;
        std::vector<std::string> queries;
    };
    const auto with = [&](auto field, std::string value) {
        TypedPreamble p = good;
        p.*field = std::move(value);
        return p;
    };
    const Case cases[] = {
        {good, {}},
        {with(&TypedPreamble::precedence, "TEST PRIORITY"), {}},
        {with(&TypedPreamble::precedence, "EMERGENCY"), {}},
        {with(&TypedPreamble::handling, "HXCE"), {}},
        {with(&TypedPreamble::handling, "HXA50 HXC"), {}},
        {with(&TypedPreamble::handling, "HXB12"), {}},
        {with(&TypedPreamble::handling, ""), {}},
        {with(&TypedPreamble::station, "W1YL/4"), {}},
        {with(&TypedPreamble::time, ""), {}},
        {with(&TypedPreamble::number, "0101"),
         {"message number 0101: write 101 (no leading zeros)"}},
        {with(&TypedPreamble::number, "101A"),
         {"message number 101A: a message number is figures only"}},
        {with(&TypedPreamble::number, ""), {"the preamble has no message number"}},
        {with(&TypedPreamble::precedence, "URGENT"),
         {"precedence URGENT: the precedences are ROUTINE (R), WELFARE (W), PRIORITY (P) and "
          "EMERGENCY, or TEST and one of them"}},
        {with(&TypedPreamble::handling, "HXZ"),
         {"handling HXZ: HXZ is none of the handling instructions HXA to HXG"}},
        {with(&TypedPreamble::handling, "G"),
         {"handling G: write HXG (the handling instructions are HXA to HXG)"}},
        {with(&TypedPreamble::handling, "HXCC"), {"handling HXCC: HXC is given twice"}},
        {with(&TypedPreamble::handling, "HXAC50"),
         {"handling HXAC50: a number goes with HXA, HXB or HXF alone, and HX is repeated for "
          "the others (HXA50 HXC)"}},
        {with(&TypedPreamble::handling, "HXC5"),
         {"handling HXC5: a number goes with HXA, HXB or HXF alone, and HX is repeated for the "
          "others (HXA50 HXC)"}},
        {with(&TypedPreamble::station, "NEWINGTON"),
         {"station of origin NEWINGTON: the station of origin is a call sign"}},
        {with(&TypedPreamble::place, ""), {"the preamble has no place of origin"}},
        {with(&TypedPreamble::time, "6:30 PM"),
         {"time filed 6:30 PM: cannot be read as UTC (1415Z) or as a local time with its zone "
          "as one group (1830EST)"}},
        {with(&TypedPreamble::date, "TOMORROW"),
         {"date TOMORROW: cannot be read as month and day (MAR 5)"}},
        {with(&TypedPreamble::date, ""), {"the preamble has no date"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preamble_queries(c.p), c.queries)
            << c.p.number << " " << c.p.precedence << " " << c.p.handling << " " << c.p.station
            << " " << c.p.time << " " << c.p.date;
}

}  // namespace
}  // namespace novex
