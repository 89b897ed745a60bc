// The ARRL's counting rules over the groups of a text, and the relay's queries.
#include "record/arrl_check.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "record/message_record.h"

namespace novex {

namespace {

// A relay that receives more groups than this asks for the message to be split.
constexpr size_t longest_text = 25;

// Calls `each` with the groups of the text lines, each with its place in the text from 1.
template <typename Fn>
void for_each_numbered_group(std::span<const Text> lines, Fn&& each) {
    size_t n = 0;
    for (const Text& line : lines) {
        for_each_group(std::string_view(line), [&](std::string_view group) { each(group, ++n); });
    }
}

// The numbers ARL numbered radiograms are spelled with.
bool spelled_number(std::string_view group) {
    static constexpr std::string_view words[] = {
        "ONE",     "TWO",     "THREE",     "FOUR",     "FIVE",     "SIX",      "SEVEN",
        "EIGHT",   "NINE",    "TEN",       "ELEVEN",   "TWELVE",   "THIRTEEN", "FOURTEEN",
        "FIFTEEN", "SIXTEEN", "SEVENTEEN", "EIGHTEEN", "NINETEEN", "TWENTY",   "THIRTY",
        "FORTY",   "FIFTY",   "SIXTY",     "SEVENTY",  "EIGHTY",   "NINETY"};
    return std::find(std::begin(words), std::end(words), group) != std::end(words);
}

bool is_figure(char c) {
    return c >= '0' && c <= '9';
}

bool sendable(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_figure(c) || c == '/';
}

// What to write for a character a relay cannot send.
std::string instead_of(char c) {
    struct Word {
        char c;
        std::string_view word;
    };
    static constexpr Word words[] = {{'.', "X"},           {'?', "QUERY"},  {'-', "DASH"},
                                     {',', "COMMA"},       {'(', "PAREN"},  {')', "PAREN"},
                                     {'&', "AND"},         {'@', "AT"},     {'%', "PERCENT"},
                                     {'+', "PLUS"},        {'=', "EQUALS"}, {':', "COLON"},
                                     {';', "SEMICOLON"},   {'#', "NUMBER"}, {'$', "DOLLARS"},
                                     {'!', "EXCLAMATION"}, {'"', "QUOTE"},  {'\'', "APOSTROPHE"}};
    std::string quoted(3, '"');
    quoted[1] = c;
    for (const Word& w : words) {
        if (w.c == c)
            return "write " + std::string(w.word) + " for " + quoted +
                   " (a relay sends no punctuation but /)";
    }
    if (c > ' ' && c < 0x7F)
        return "spell " + quoted + " out or leave it out (a relay sends no punctuation but /)";
    return "a relay cannot send " + quoted + ": write it with the letters A to Z";
}

// The figures of a telephone number written as one group (860-594-0301, (860)594-0301,
// 594-0301, 8605940301), or "" for any other group. Seven figures run together are not taken
// for a number: too many other groups look like that.
std::string telephone_figures(std::string_view group) {
    std::string figures;
    bool separated = false;
    for (char c : group) {
        if (is_figure(c)) {
            figures += c;
        } else if (c == '-' || c == '.' || c == '(' || c == ')') {
            separated = true;
        } else {
            return {};
        }
    }
    if (figures.size() == 10 || (separated && figures.size() == 7)) return figures;
    return {};
}

}  // namespace

std::span<const Text> message_text(const LogRecord& record) {
    return std::span<const Text>(record.form.text_lines).first(message_text_lines(record));
}

MessageCheck text_check(std::span<const Text> lines) {
    MessageCheck check;
    bool after_arl = false;
    for_each_numbered_group(lines, [&](std::string_view group, size_t n) {
        if (after_arl && spelled_number(group)) check.arl = true;
        after_arl = group == "ARL";
        check.groups = n;
    });
    return check;
}

std::string check_text(MessageCheck check) {
    return (check.arl ? "ARL " : "") + std::to_string(check.groups);
}

std::vector<std::string> text_warnings(std::span<const Text> lines) {
    std::vector<std::string> warnings;
    std::string_view last;
    size_t groups = 0;
    for_each_numbered_group(lines, [&](std::string_view group, size_t n) {
        const std::string where = "group " + std::to_string(n) + ", " + std::string(group) + ": ";
        last = group;
        groups = n;
        if (const std::string figures = telephone_figures(group); !figures.empty()) {
            std::string split = figures.size() == 10 ? figures.substr(0, 3) + " " : "";
            split +=
                figures.substr(figures.size() - 7, 3) + " " + figures.substr(figures.size() - 4);
            warnings.push_back(where + "a telephone number goes as " +
                               (figures.size() == 10 ? "three groups, " : "two groups, ") + split);
            return;
        }
        std::string seen;
        for (char c : group) {
            if (sendable(c) || seen.find(c) != std::string::npos) continue;
            seen += c;
            warnings.push_back(where + instead_of(c));
        }
    });
    if (last == "X")
        warnings.push_back("group " + std::to_string(groups) +
                           ", X: X is never the last group of a text");
    if (groups > longest_text)
        warnings.push_back(std::to_string(groups) + " groups: a text should hold no more than " +
                           std::to_string(longest_text));
    return warnings;
}

}  // namespace novex
