// The ARRL's counting rules over the groups of a text, and the relay's queries.
#include "record/arrl_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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

// Whether the letters ARL stand one after another anywhere in `text`: sixteen places at a look,
// a text too short for one looked at in a copy with room after it.
bool holds_arl(std::string_view text) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    constexpr size_t look = 16 + 2;  // the bytes one look reads
    const size_t n = text.size();
    if (n < 3) return false;
    const char* p = text.data();
    char room[2 * look] = {};
    size_t last = n - look;  // where the last look starts
    if (n < look) {
        std::memcpy(room, p, n);
        p = room;
        last = 0;
    }
    for (size_t at = 0;; at = std::min(at + 16, last)) {
        Bytes a, r, l;
        std::memcpy(&a, p + at, sizeof a);
        std::memcpy(&r, p + at + 1, sizeof r);
        std::memcpy(&l, p + at + 2, sizeof l);
        const auto hit = (a == 'A') & (r == 'R') & (l == 'L');
        uint64_t halves[2];
        std::memcpy(halves, &hit, sizeof halves);
        if (halves[0] | halves[1]) return true;
        if (at == last) return false;
    }
}

template <typename Line>
MessageCheck check_of(std::span<const Line> lines) {
    MessageCheck check;
    bool maybe_arl = false;
    for (const Line& line : lines) {
        const std::string_view text(line);
        check.groups += count_groups(text);
        maybe_arl = maybe_arl || holds_arl(text);
    }
    // Only a text that holds ARL somewhere needs its groups looked at one by one.
    if (!maybe_arl) return check;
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
