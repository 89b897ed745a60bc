// The ARRL's counting rules over the groups of a text, and the relay's queries.
#include "record/arrl_check.h"

#include <algorithm>
#include <string_view>

#include "record/message_record.h"
#include "record/text_advice.h"

namespace novex {

namespace {

// Calls `each` with the groups of the text lines, each with its place in the text from 1.
template <typename Line, typename Fn>
void for_each_numbered_group(std::span<const Line> lines, Fn&& each) {
    size_t n = 0;
    for (const Line& line : lines) {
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

LineGroups groups_of(std::span<const std::string_view> lines) {
    return count_groups_and_arl(lines);
}

LineGroups groups_of(std::span<const Text> lines) {
    LineGroups found;
    for (const Text& line : lines) {
        const LineGroups g = count_groups_and_arl(std::string_view(line));
        found.groups += g.groups;
        found.arl_group = found.arl_group || g.arl_group;
    }
    return found;
}

template <typename Line>
MessageCheck check_of(std::span<const Line> lines) {
    const LineGroups found = groups_of(lines);
    MessageCheck check;
    check.groups = found.groups;
    // Only a text that holds ARL somewhere needs its groups looked at one by one.
    if (!found.arl_group) return check;
    bool after_arl = false;
    for_each_numbered_group(lines, [&](std::string_view group, size_t) {
        if (after_arl && spelled_number(group)) check.arl = true;
        after_arl = group == "ARL";
    });
    return check;
}

}  // namespace

std::span<const Text> message_text(const LogRecord& record) {
    return std::span<const Text>(record.form().text_lines).first(message_text_lines(record));
}

MessageCheck text_check(std::span<const Text> lines) {
    return check_of(lines);
}

MessageCheck text_check(std::span<const std::string_view> lines) {
    return check_of(lines);
}

MessageCheck message_check(const LogRecord& record) {
    return check_of(record.text().first(message_text_lines(record)));
}

std::string check_text(MessageCheck check) {
    return (check.arl ? "ARL " : "") + std::to_string(check.groups);
}

std::vector<std::string> text_warnings(std::span<const Text> lines) {
    return text_advice(text_groups(lines)).queries;
}

}  // namespace novex
