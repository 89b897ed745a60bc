// Dates to months.
#include "record/message_month.h"

#include <array>
#include <cstdint>

namespace novex {

namespace {

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The tokens of a date, read in place: runs of letters, runs of digits, and each / - or . by
// itself; any other byte only ends a token.
class DateTokens {
  public:
    explicit DateTokens(std::string_view date) : date_(date) {}
    bool next(std::string_view& token) {
        while (at_ < date_.size()) {
            const char c = date_[at_];
            const size_t start = at_++;
            if (is_letter(c) || is_digit(c)) {
                const bool digits = is_digit(c);
                while (at_ < date_.size() &&
                       (digits ? is_digit(date_[at_]) : is_letter(date_[at_])))
                    ++at_;
                token = date_.substr(start, at_ - start);
                return true;
            }
            if (c == '/' || c == '-' || c == '.') {
                token = date_.substr(start, 1);
                return true;
            }
        }
        return false;
    }

  private:
    std::string_view date_;
    size_t at_ = 0;
};

// Three letters as one number, the first highest.
constexpr uint32_t packed(char a, char b, char c) {
    return uint32_t(uint8_t(a)) << 16 | uint32_t(uint8_t(b)) << 8 | uint8_t(c);
}
constexpr uint32_t packed(std::string_view name) {
    return packed(name[0], name[1], name[2]);
}

// The month a run of letters starts with (1 to 12), else 0.
int month_named(std::string_view token) {
    if (token.size() < 3 || !is_letter(token[0])) return 0;
    // Letters are upper-cased by one AND each.
    constexpr char up = ~0x20;
    switch (packed(token[0] & up, token[1] & up, token[2] & up)) {
        case packed("JAN"):
            return 1;
        case packed("FEB"):
            return 2;
        case packed("MAR"):
            return 3;
        case packed("APR"):
            return 4;
        case packed("MAY"):
            return 5;
        case packed("JUN"):
            return 6;
        case packed("JUL"):
            return 7;
        case packed("AUG"):
            return 8;
        case packed("SEP"):
            return 9;
        case packed("OCT"):
            return 10;
        case packed("NOV"):
            return 11;
        case packed("DEC"):
            return 12;
        default:
            return 0;
    }
}

// A number of one to four digits (a token of digits is digits throughout).
bool number(std::string_view s, int& n) {
    if (s.empty() || s.size() > 4 || !is_digit(s[0])) return false;
    n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return true;
}

int full_year(std::string_view s, int n) {
    return s.size() <= 2 ? 2000 + n : n;
}

// Any other date, token by token: a call of its own, so that the common shape pays nothing
// for its room.
[[gnu::noinline]] std::optional<DateMonth> month_by_tokens(std::string_view date) {
    // The first five tokens are kept for the forms in numbers; the month by name, the year and
    // the day beside it are found as the tokens go by.
    std::array<std::string_view, 5> t;
    size_t count = 0;
    DateMonth named;
    DateTokens tokens(date);
    for (std::string_view token; tokens.next(token); ++count) {
        if (count < t.size()) t[count] = token;
        // A month by name (the last one named), with a year of four digits anywhere beside it.
        if (const int m = month_named(token)) named.month = m;
        int n = 0;
        if (token.size() == 4 && number(token, n)) named.year = n;
        if (token.size() <= 2 && number(token, n) && n >= 1 && n <= 31 && !named.day) named.day = n;
    }
    if (named.month) return named;
    // Numbers: Y-M-D, or M/D and M/D/Y.
    int a = 0, b = 0, c = 0;
    if (count >= 5 && t[1] == "-" && t[3] == "-" && t[0].size() == 4 && number(t[0], a) &&
        number(t[2], b) && b >= 1 && b <= 12) {
        return DateMonth{b, a, number(t[4], c) && c >= 1 && c <= 31 ? c : 0};
    }
    if (count >= 3 && (t[1] == "/" || t[1] == "-") && number(t[0], a) && number(t[2], b) &&
        a >= 1 && a <= 12 && b >= 1 && b <= 31) {
        DateMonth result;
        result.month = a;
        result.day = b;
        if (count >= 5 && t[3] == t[1] && number(t[4], c)) result.year = full_year(t[4], c);
        return result;
    }
    return std::nullopt;
}

}  // namespace

std::optional<DateMonth> month_of_date(std::string_view date) {
    // The shape the editor's date takes, "MAR 5" or "MAR 15", read at its places.
    if ((date.size() == 5 || date.size() == 6) && date[3] == ' ' && is_letter(date[1]) &&
        is_letter(date[2]) && is_digit(date[4]) && (date.size() == 5 || is_digit(date[5]))) {
        if (const int m = month_named(date.substr(0, 3))) {
            const int day = date.size() == 5 ? date[4] - '0' : (date[4] - '0') * 10 + date[5] - '0';
            return DateMonth{m, std::nullopt, day >= 1 && day <= 31 ? day : 0};
        }
    }
    return month_by_tokens(date);
}

int YearRuns::run_of(int month) {
    if (last_month_ && month < last_month_) ++run_;
    last_month_ = month;
    return run_;
}

int YearRuns::year_of(int run, int last_year, int last_month) const {
    const int year_of_last_run = last_month_ > last_month ? last_year - 1 : last_year;
    return year_of_last_run - (run_ - run);
}

}  // namespace novex
