// The month of a date read in place, against a plain reading that splits the date into tokens
// first, over dates as operators type them and random ones.
#include "record/message_month.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace novex {
namespace {

// The reading as it was first written: the upper-cased tokens listed, then each form tried.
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

std::optional<DateMonth> reference(std::string_view date) {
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

std::string shown(const std::optional<DateMonth>& d) {
    if (!d) return "none";
    std::string s = std::to_string(d->month);
    s.append("/").append(std::to_string(d->day)).append(" year ");
    s.append(d->year ? std::to_string(*d->year) : "none");
    return s;
}

TEST(MessageMonth, ReadsADateAsThePlainTokenReadingDoes) {
    const std::string_view dates[] = {
        "MAR 5",
        "5 MAR 2026",
        "2026-03-05",
        "3/5",
        "3/5/26",
        "3-5-2026",
        "mar 5",
        "March 31",
        "JAN 2",
        "DEC 31 2025",
        "jan2",
        "2JAN",
        "JAN2026",
        "MAY MAYBE JUN",
        "FEB 30 1999 2001",
        "12/31/1999",
        "13/5",
        "0/5",
        "3/0",
        "3/32",
        "3/5-26",
        "3/5/12345",
        "2026-13-01",
        "2026-12-32",
        "26-03-05",
        "12026-03-05",
        "2026-3",
        "2026--3-5",
        "",
        " ",
        "-",
        "//",
        "NEXT TUESDAY",
        "JA N 5",
        "SEPT 9",
        "OCT.10.2026",
        "10.10.2026",
        "NOV 99 00",
        "caf\xc3\xa9 JUL 4",
        "JAN 02",
        "jAn 9",
        "JAN 00",
        "JAN 32",
        "FEB 99",
        "XYZ 5",
        "J4N 5",
        "JAN  5",
        "JAN 5X",
        "JA1 5",
        "SEP 30",
        "dec 1",
        "\xff\x01 AUG 8",
        "JUL\t4",
        "3 / 5 / 26",
        "APR 5 5 2026 2027",
    };
    for (std::string_view d : dates) EXPECT_EQ(shown(month_of_date(d)), shown(reference(d))) << d;
}

TEST(MessageMonth, AgreesWithThePlainReadingOnRandomDates) {
    std::mt19937 random(5);
    const std::string_view pieces[] = {"JAN",  "dec", "Ma",  "MAYDAY",   "1", "12", "31",
                                       "2026", "00",  "123", "12345",    "/", "-",  ".",
                                       " ",    "\t",  "X",   "\xc3\xa9", "0", "7"};
    for (int n = 0; n < 3000; ++n) {
        std::string date;
        for (size_t k = random() % 7; k > 0; --k) date += pieces[random() % std::size(pieces)];
        EXPECT_EQ(shown(month_of_date(date)), shown(reference(date))) << date;
    }
}

}  // namespace
}  // namespace novex
