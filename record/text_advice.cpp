// The advice on a text as a table of the ARRL's rules, applied group by group.
#include "record/text_advice.h"

#include <algorithm>

#include "record/arl_texts.h"
#include "record/text_groups.h"

namespace novex {

namespace {

// A relay that receives more groups than this asks for the message to be split (MPG, the text).
constexpr size_t longest_text = 25;

// The rules a group is rewritten by: the reason given beside the groups to write.
enum class Rule {
    Decimal,
    Address,
    Initials,
    Abbreviation,
    FinalPeriod,
    Period,
    Semicolon,
    Apostrophe,
    Spelled,
    Unsendable,
    Telephone,
    ArlFigures,
    ArlHyphen,
};

struct RuleText {
    Rule rule;
    std::string_view why;
};
constexpr RuleText rules[] = {
    // MPG, the text: R stands for the decimal point in a figure group (146R52).
    {Rule::Decimal, "a decimal point is R"},
    // MPG, the text: a mail or web address spells its punctuation, the period as DOT.
    {Rule::Address, "an address spells . as DOT and @ as AT"},
    // MPG, the text: initials are sent as groups of their own (J D SMITH).
    {Rule::Initials, "initials are groups of their own"},
    // MPG, the text: the period of an abbreviation is dropped (ST LOUIS), not sent as X.
    {Rule::Abbreviation, "an abbreviation's period is dropped"},
    // MPG, the text: X stands for a period, but never as the text's last group.
    {Rule::FinalPeriod, "the final period is dropped: X is never the last group"},
    // MPG, the text: X stands for a period inside the text, a group of its own.
    {Rule::Period, "a period is X"},
    // MPG, the text: a semicolon ends a sentence as a period does, so it is X.
    {Rule::Semicolon, "a semicolon is X, as a period"},
    // MPG, the text: an apostrophe is dropped (DONT).
    {Rule::Apostrophe, "an apostrophe is dropped"},
    // MPG, the text: letters, figures and / only; other punctuation is spelled out.
    {Rule::Spelled, "punctuation is spelled out"},
    {Rule::Unsendable, "a relay sends letters, figures and / only"},
    // MPG, the text: a telephone number goes as its area code, exchange and number.
    {Rule::Telephone, "a telephone number goes as groups of three and four figures"},
    // FSD-3: an ARL number is always spelled out.
    {Rule::ArlFigures, "ARL numbers are spelled out"},
    // FSD-3: the number is words, with no DASH between them.
    {Rule::ArlHyphen, "an ARL number is spelled out without a dash"},
};

std::string_view why_of(Rule rule) {
    for (const RuleText& r : rules)
        if (r.rule == rule) return r.why;
    return {};
}

// Punctuation spelled out (MPG, the text). ' . ; are rules of their own.
struct Spelling {
    char c;
    std::string_view word;
};
constexpr Spelling spellings[] = {
    {'?', "QUERY"}, {'-', "DASH"},   {',', "COMMA"},   {'(', "PAREN"},       {')', "PAREN"},
    {'&', "AND"},   {'@', "AT"},     {'%', "PERCENT"}, {'+', "PLUS"},        {'=', "EQUALS"},
    {':', "COLON"}, {'#', "NUMBER"}, {'$', "DOLLARS"}, {'!', "EXCLAMATION"}, {'"', "QUOTE"},
};

// Abbreviations whose period is dropped (MPG, the text: ST LOUIS, DR SMITH).
constexpr std::string_view abbreviations[] = {
    "ST", "DR",  "MR",  "MRS",  "MS",   "JR", "SR",  "AVE", "BLVD", "RD",  "MT",  "FT",
    "CO", "INC", "APT", "DEPT", "CAPT", "LT", "SGT", "GEN", "GOV",  "SEN", "REV", "PROF"};

// The last part of a web address without www (ARRL.ORG).
constexpr std::string_view domains[] = {"COM", "ORG", "NET", "EDU", "GOV", "MIL", "US", "INFO"};

bool is_figure(char c) {
    return c >= '0' && c <= '9';
}
bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool sendable(char c) {
    return is_letter(c) || is_figure(c) || c == '/';
}
bool all_figures(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), is_figure);
}
template <typename List>
bool listed(const List& list, std::string_view s) {
    return std::find(std::begin(list), std::end(list), s) != std::end(list);
}

std::vector<std::string> words_of(std::string_view s) {
    std::vector<std::string> words;
    for_each_group(s, [&](std::string_view w) { words.emplace_back(w); });
    return words;
}

struct Rewrite {
    std::vector<std::string> groups;
    std::vector<Rule> why;
    std::vector<std::string> queries;  // what cannot be rewritten, one sentence each
    bool arl = false;                  // an ARL number: said with the ARL before it
    void because(Rule r) {
        if (std::find(why.begin(), why.end(), r) == why.end()) why.push_back(r);
    }
};

// The figures of a telephone number written as one group (860-594-0301, (860)594-0301,
// 594-0301, 8605940301), or "" for any other group. Seven figures run together are not taken
// for a number: too many other groups look like that.
std::string telephone_figures(std::string_view group) {
    std::string figures;
    bool separated = false;
    for (char c : group) {
        if (is_figure(c))
            figures += c;
        else if (c == '-' || c == '.' || c == '(' || c == ')')
            separated = true;
        else
            return {};
    }
    if (figures.size() == 10 || (separated && figures.size() == 7)) return figures;
    return {};
}

// An address: one with @, or one whose parts between periods are letters and figures and that
// starts with WWW or ends in a domain.
bool address(std::string_view s) {
    if (s.find('@') != std::string_view::npos) return true;
    const size_t dot = s.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == s.size()) return false;
    if (!std::all_of(s.begin(), s.end(), [](char c) { return sendable(c) || c == '.'; }))
        return false;
    return s.starts_with("WWW.") || listed(domains, s.substr(dot + 1));
}

// J.D. or J.: single letters each followed by a period.
bool initials(std::string_view s) {
    if (s.size() < 2 || s.size() % 2) return false;
    for (size_t k = 0; k < s.size(); k += 2)
        if (!is_letter(s[k]) || s[k + 1] != '.') return false;
    return true;
}

// The group's characters, punctuation spelled or left out, pieces between them groups.
void spell_out(std::string_view s, Rewrite& r) {
    std::string current;
    const auto end_group = [&] {
        if (!current.empty()) r.groups.push_back(current);
        current.clear();
    };
    for (size_t k = 0; k < s.size(); ++k) {
        const char c = s[k];
        if (sendable(c)) {
            current += c;
        } else if (c == '\'') {
            r.because(Rule::Apostrophe);
        } else if (c == '.' && k > 0 && k + 1 < s.size() && is_figure(s[k - 1]) &&
                   is_figure(s[k + 1])) {
            current += 'R';
            r.because(Rule::Decimal);
        } else if (c == '.' || c == ';') {
            end_group();
            r.groups.emplace_back("X");
            r.because(c == '.' ? Rule::Period : Rule::Semicolon);
        } else if (const auto* sp = std::find_if(std::begin(spellings), std::end(spellings),
                                                 [c](const Spelling& w) { return w.c == c; });
                   sp != std::end(spellings)) {
            end_group();
            r.groups.emplace_back(sp->word);
            r.because(Rule::Spelled);
        } else {
            end_group();
            // Built in place: GCC 12 warns falsely (-Wrestrict) on "\"" + a temporary.
            std::string quoted(3, '"');
            quoted[1] = c;
            std::string query =
                c > ' ' && c < 0x7F
                    ? "spell " + quoted + " out or leave it out (" +
                          std::string(why_of(Rule::Unsendable)) + ")"
                    : "a relay cannot send " + quoted + ": write it with the letters A to Z";
            if (std::find(r.queries.begin(), r.queries.end(), query) == r.queries.end())
                r.queries.push_back(std::move(query));
        }
    }
    end_group();
}

Rewrite rewrite(std::span<const std::string_view> groups, size_t at) {
    const std::string_view g = groups[at];
    const bool last = at + 1 == groups.size();
    const bool after_arl = at > 0 && groups[at - 1] == "ARL";
    Rewrite r;
    if (after_arl && all_figures(g) && g.size() <= 2) {
        if (arl_text(std::stoi(std::string(g)))) {
            r.groups = words_of(spelled_out(std::stoi(std::string(g))));
            r.because(Rule::ArlFigures);
            r.arl = true;
        } else {
            r.groups.emplace_back(g);
            r.queries.push_back("ARL " + std::string(g) +
                                " is not on the ARRL's list of numbered radiograms (FSD-3)");
        }
        return r;
    }
    if (after_arl && g.find('-') != std::string_view::npos) {
        std::string words(g);
        std::replace(words.begin(), words.end(), '-', ' ');
        const std::vector<std::string> parts = words_of(words);
        std::vector<std::string_view> views(parts.begin(), parts.end());
        const SpelledNumber n = spelled_number_at(views, 0);
        if (n.groups == parts.size() && n.groups > 0) {
            if (arl_text(n.number)) {
                r.groups = parts;
                r.because(Rule::ArlHyphen);
                r.arl = true;
            } else {
                r.groups.emplace_back(g);
                r.queries.push_back("ARL " + words +
                                    " is not on the ARRL's list of numbered radiograms (FSD-3)");
            }
            return r;
        }
    }
    if (const std::string figures = telephone_figures(g); !figures.empty()) {
        if (figures.size() == 10) r.groups.push_back(figures.substr(0, 3));
        r.groups.push_back(figures.substr(figures.size() - 7, 3));
        r.groups.push_back(figures.substr(figures.size() - 4));
        r.because(Rule::Telephone);
        return r;
    }
    if (std::all_of(g.begin(), g.end(), sendable)) {
        r.groups.emplace_back(g);
        return r;
    }
    if (initials(g)) {
        for (size_t k = 0; k < g.size(); k += 2) r.groups.emplace_back(1, g[k]);
        r.because(Rule::Initials);
        return r;
    }
    // A period or semicolon that ends the group ends a sentence, or an abbreviation.
    std::string_view body = g;
    char tail = 0;
    if (body.size() > 1 && (body.back() == '.' || body.back() == ';')) {
        tail = body.back();
        body.remove_suffix(1);
    }
    if (address(body)) {
        std::string current;
        for (char c : body) {
            if (c == '.' || c == '@') {
                if (!current.empty()) r.groups.push_back(current);
                current.clear();
                r.groups.emplace_back(c == '.' ? "DOT" : "AT");
            } else {
                current += c;
            }
        }
        if (!current.empty()) r.groups.push_back(current);
        r.because(Rule::Address);
        // Anything else in it is spelled out as in any group.
        Rewrite spelled;
        for (const std::string& part : r.groups) spell_out(part, spelled);
        r.groups = spelled.groups;
        for (Rule w : spelled.why) r.because(w);
        r.queries = spelled.queries;
    } else if (tail == '.' && listed(abbreviations, body)) {
        r.groups.emplace_back(body);
        r.because(Rule::Abbreviation);
        return r;
    } else {
        spell_out(body, r);
    }
    if (tail && last) {
        r.because(Rule::FinalPeriod);
    } else if (tail) {
        r.groups.emplace_back("X");
        r.because(tail == '.' ? Rule::Period : Rule::Semicolon);
    }
    return r;
}

std::string joined(const std::vector<std::string>& groups) {
    std::string s;
    for (const std::string& g : groups) s.append(s.empty() ? "" : " ").append(g);
    return s;
}

}  // namespace

TextAdvice text_advice(std::span<const std::string_view> groups) {
    TextAdvice advice;
    for (size_t at = 0; at < groups.size(); ++at) {
        const Rewrite r = rewrite(groups, at);
        const std::string arl = r.arl ? "ARL " : "";
        const std::string where = "group " + std::to_string(at + (r.arl ? 0 : 1)) + ", " + arl +
                                  std::string(groups[at]) + ": ";
        if (!r.queries.empty()) {
            // What cannot be rewritten goes as it is, and is asked about.
            for (const std::string& q : r.queries) advice.queries.push_back(where + q);
            advice.sent.emplace_back(groups[at]);
        } else {
            std::string why;
            for (Rule w : r.why) why.append(why.empty() ? "" : "; ").append(why_of(w));
            if (!r.why.empty()) {
                advice.queries.push_back(where + "write " + arl +
                                         (r.groups.empty() ? "nothing" : joined(r.groups)) + " (" +
                                         why + ")");
            }
            for (const std::string& g : r.groups) advice.sent.push_back(g);
        }
        // An ARL number spelled out that the list lacks is queried, not rewritten.
        if (groups[at] == "ARL" && at + 1 < groups.size()) {
            const SpelledNumber n = spelled_number_at(groups, at + 1);
            if (n.groups && !arl_text(n.number))
                advice.queries.push_back("group " + std::to_string(at + 2) + ", ARL " +
                                         spelled_out(n.number) +
                                         ": not on the ARRL's list of numbered radiograms; ask "
                                         "the originator what was meant");
        }
    }
    advice.rewritten =
        !std::equal(advice.sent.begin(), advice.sent.end(), groups.begin(), groups.end());
    if (!advice.sent.empty() && advice.sent.back() == "X")
        advice.queries.push_back("group " + std::to_string(groups.size()) +
                                 ", X: X is never the last group of a text");
    if (groups.size() > longest_text)
        advice.queries.push_back(std::to_string(groups.size()) +
                                 " groups: a text should hold no more than " +
                                 std::to_string(longest_text));
    return advice;
}

}  // namespace novex
