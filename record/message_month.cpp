// Dates to months.
#include "record/message_month.h"

#include <string>
#include <vector>

namespace novex {

namespace {

constexpr std::string_view month_names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

std::vector<std::string> tokens_of(std::string_view date) {
    std::vector<std::string> tokens;
    std::string current;
    const auto end_token = [&] {
        if (!current.empty()) tokens.push_back(current);
        current.clear();
    };
    for (char c : date) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        const bool letter = c >= 'A' && c <= 'Z', digit = c >= '0' && c <= '9';
        if (!letter && !digit) {
            end_token();
            if (c == '/' || c == '-' || c == '.') tokens.push_back(std::string(1, c));
            continue;
        }
        if (!current.empty() && ((current.back() >= '0' && current.back() <= '9') != digit))
            end_token();
        current += c;
    }
    end_token();
    return tokens;
}

bool number(const std::string& s, int& n) {
    if (s.empty() || s.size() > 4 || s[0] < '0' || s[0] > '9') return false;
    n = std::stoi(s);
    return true;
}

int full_year(const std::string& s, int n) {
    return s.size() <= 2 ? 2000 + n : n;
}

}  // namespace

std::optional<DateMonth> month_of_date(std::string_view date) {
    const std::vector<std::string> t = tokens_of(date);
    DateMonth result;
    // A month by name, with a year of four digits anywhere beside it.
    for (const std::string& token : t) {
        for (int m = 0; m < 12; ++m) {
            if (token.size() >= 3 && token.compare(0, 3, month_names[m]) == 0) result.month = m + 1;
        }
    }
    if (result.month) {
        for (const std::string& token : t) {
            int n = 0;
            if (token.size() == 4 && number(token, n)) result.year = n;
            if (token.size() <= 2 && number(token, n) && n >= 1 && n <= 31 && !result.day)
                result.day = n;
        }
        return result;
    }
    // Numbers: Y-M-D, or M/D and M/D/Y.
    int a = 0, b = 0, c = 0;
    if (t.size() >= 5 && t[1] == "-" && t[3] == "-" && t[0].size() == 4 && number(t[0], a) &&
        number(t[2], b) && b >= 1 && b <= 12) {
        return DateMonth{b, a, number(t[4], c) && c >= 1 && c <= 31 ? c : 0};
    }
    if (t.size() >= 3 && (t[1] == "/" || t[1] == "-") && number(t[0], a) && number(t[2], b) &&
        a >= 1 && a <= 12 && b >= 1 && b <= 31) {
        result.month = a;
        result.day = b;
        if (t.size() >= 5 && t[3] == t[1] && number(t[4], c)) result.year = full_year(t[4], c);
        return result;
    }
    return std::nullopt;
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
