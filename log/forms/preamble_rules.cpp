// The preamble's groups read and queried by the ARRL's rules.
#include "log/forms/preamble_rules.h"

#include <algorithm>
#include <array>

#include "platform/text_encoding.h"
#include "record/message_month.h"

namespace novex {

namespace {

constexpr std::array<std::string_view, 12> month_names = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr std::array<int, 12> month_days = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The zones a local time filed is given with (the ARRL's forms give the North American ones),
// and the names of UTC, which the preamble writes as Z.
constexpr std::string_view utc_names[] = {"Z", "UTC", "UT", "GMT"};
constexpr std::string_view local_zones[] = {"EST", "EDT", "CST", "CDT",  "MST",
                                            "MDT", "PST", "PDT", "AKST", "AKDT",
                                            "HST", "AST", "ADT", "NST",  "NDT"};

bool is_figure(char c) {
    return c >= '0' && c <= '9';
}
bool is_letter(char c) {
    return c >= 'A' && c <= 'Z';
}
bool all_figures(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), is_figure);
}

// Runs of figures, runs of letters and the colons between them; anything else separates.
std::vector<std::string> time_tokens(std::string_view typed) {
    std::vector<std::string> tokens;
    std::string current;
    for (char c : ascii_upper(std::string(typed))) {
        const bool joins = !current.empty() && ((is_figure(c) && is_figure(current.back())) ||
                                                (is_letter(c) && is_letter(current.back())));
        if (!joins && !current.empty()) tokens.push_back(std::move(current)), current.clear();
        if (is_figure(c) || is_letter(c)) current += c;
        if (c == ':') tokens.emplace_back(":");
    }
    if (!current.empty()) tokens.push_back(current);
    return tokens;
}

template <typename List>
bool listed(const List& list, std::string_view s) {
    return std::find(std::begin(list), std::end(list), s) != std::end(list);
}

std::string two_figures(int n) {
    return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
}

// Precedences as the preamble writes them, their TEST forms included.
bool known_precedence(const std::string& typed) {
    std::string p = ascii_upper(typed);
    if (p.starts_with("TEST ")) p = p.substr(5);
    return listed(std::array<std::string_view, 7>{"ROUTINE", "R", "PRIORITY", "P", "WELFARE", "W",
                                                  "EMERGENCY"},
                  p);
}

// The handling instructions HXA to HXG (FSD-218): several are combined into one group when no
// number goes with them (HXCE), else HX is repeated (HXA50 HXC); a number follows only HXA
// (miles), HXB (hours) and HXF (the date).
std::string handling_query(const std::string& typed) {
    std::string seen;
    size_t start = 0;
    const std::string h = ascii_upper(typed);
    while (start < h.size()) {
        while (start < h.size() && h[start] == ' ') ++start;
        size_t end = h.find(' ', start);
        if (end == std::string::npos) end = h.size();
        const std::string group = h.substr(start, end - start);
        start = end;
        if (group.empty()) continue;
        const std::string why = "handling " + group + ": ";
        if (group.size() == 1 && group[0] >= 'A' && group[0] <= 'G')
            return why + "write HX" + group + " (the handling instructions are HXA to HXG)";
        if (!group.starts_with("HX") || group.size() == 2)
            return why + "the handling instructions are HXA to HXG";
        size_t k = 2;
        std::string letters;
        while (k < group.size() && is_letter(group[k])) letters += group[k++];
        const std::string figures = group.substr(k);
        for (char c : letters) {
            if (c < 'A' || c > 'G')
                return why + "HX" + std::string(1, c) +
                       " is none of the handling instructions HXA to HXG";
            if (seen.find(c) != std::string::npos) return why + "HX" + c + " is given twice";
            seen += c;
        }
        if (letters.empty() || (!figures.empty() && !all_figures(figures)))
            return why + "the handling instructions are HXA to HXG, a number after HXA, HXB or HXF";
        if (!figures.empty() && (letters.size() != 1 || letters.find_first_of("ABF") != 0))
            return why +
                   "a number goes with HXA, HXB or HXF alone, and HX is repeated for the others "
                   "(HXA50 HXC)";
    }
    return {};
}

// A call sign: letters and figures with at least one of each, a portable suffix after /.
bool call_sign(const std::string& s) {
    const std::string base = s.substr(0, s.find('/'));
    return base.size() >= 3 &&
           std::all_of(s.begin(), s.end(),
                       [](char c) { return is_letter(c) || is_figure(c) || c == '/'; }) &&
           std::any_of(base.begin(), base.end(), is_figure) &&
           std::any_of(base.begin(), base.end(), is_letter);
}

}  // namespace

std::optional<std::string> preamble_date(std::string_view typed) {
    const std::optional<DateMonth> d = month_of_date(ascii_upper(std::string(typed)));
    if (!d || d->day < 1 || d->day > month_days[static_cast<size_t>(d->month - 1)])
        return std::nullopt;
    return std::string(month_names[static_cast<size_t>(d->month - 1)]) + " " +
           std::to_string(d->day);
}

std::optional<std::string> preamble_time(std::string_view typed) {
    std::vector<std::string> t = time_tokens(typed);
    int hour = -1, minute = -1;
    size_t k = 0;
    if (k < t.size() && all_figures(t[k]) && t[k].size() == 4) {
        hour = std::stoi(t[k].substr(0, 2));
        minute = std::stoi(t[k].substr(2));
        ++k;
    } else if (k + 2 < t.size() && all_figures(t[k]) && t[k].size() <= 2 && t[k + 1] == ":" &&
               all_figures(t[k + 2]) && t[k + 2].size() == 2) {
        hour = std::stoi(t[k]);
        minute = std::stoi(t[k + 2]);
        k += 3;
    } else {
        return std::nullopt;
    }
    // A clock's AM or PM: hours 1 to 12.
    bool civil = false;
    if (k < t.size() && (t[k] == "AM" || t[k] == "PM")) {
        if (hour < 1 || hour > 12) return std::nullopt;
        hour = hour % 12 + (t[k] == "PM" ? 12 : 0);
        civil = true;
        ++k;
    }
    if (hour > 23 || minute > 59) return std::nullopt;
    std::string zone = k < t.size() ? t[k++] : "";
    if (k != t.size()) return std::nullopt;
    const std::string hhmm = two_figures(hour) + two_figures(minute);
    // The field is the UTC time: four figures alone are UTC. A clock's time needs its zone.
    if (zone.empty()) return civil ? std::nullopt : std::optional(hhmm + "Z");
    if (listed(utc_names, zone)) return hhmm + "Z";
    if (listed(local_zones, zone)) return hhmm + zone;
    return std::nullopt;
}

std::vector<std::string> preamble_queries(const TypedPreamble& p) {
    std::vector<std::string> q;
    // The number: figures, as the preamble's first group (MPG, the preamble).
    if (p.number.empty())
        q.push_back("the preamble has no message number");
    else if (!all_figures(p.number))
        q.push_back("message number " + p.number + ": a message number is figures only");
    else if (p.number[0] == '0')
        q.push_back("message number " + p.number + ": write " +
                    (p.number.find_first_not_of('0') == std::string::npos
                         ? std::string("a number from 1")
                         : p.number.substr(p.number.find_first_not_of('0'))) +
                    " (no leading zeros)");
    // The precedence: the four of the ARRL's rules, or TEST and one of them (FSD-218).
    if (p.precedence.empty())
        q.push_back("the preamble has no precedence");
    else if (!known_precedence(p.precedence))
        q.push_back("precedence " + p.precedence +
                    ": the precedences are ROUTINE (R), WELFARE (W), PRIORITY (P) and EMERGENCY, "
                    "or TEST and one of them");
    if (std::string h = handling_query(p.handling); !h.empty()) q.push_back(h);
    if (p.station.empty())
        q.push_back("the preamble has no station of origin");
    else if (!call_sign(p.station))
        q.push_back("station of origin " + p.station + ": the station of origin is a call sign");
    if (p.place.empty()) q.push_back("the preamble has no place of origin");
    if (!p.time.empty() && !preamble_time(p.time))
        q.push_back("time filed " + p.time +
                    ": cannot be read as UTC (1415Z) or as a local time with its zone as one "
                    "group (1830EST)");
    if (p.date.empty())
        q.push_back("the preamble has no date");
    else if (!preamble_date(p.date))
        q.push_back("date " + p.date + ": cannot be read as month and day (MAR 5)");
    return q;
}

}  // namespace novex
