// The radiogram layout.
#include "log/radiogram.h"

#include "platform/text_encoding.h"

namespace novex {

namespace {

constexpr size_t groups_per_line = 5;

std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

void join(std::string& line, std::string_view word) {
    if (word.empty()) return;
    if (!line.empty()) line += ' ';
    line += word;
}

std::string trimmed(std::string_view s) {
    const auto words = words_of(s);
    std::string out;
    for (std::string_view w : words) join(out, w);
    return out;
}

}  // namespace

std::string radiogram_precedence(std::string_view priority) {
    const std::string p = ascii_upper(trimmed(priority));
    if (p == "ROUTINE" || p == "R") return "R";
    if (p == "PRIORITY" || p == "P") return "P";
    if (p == "WELFARE" || p == "W") return "W";
    if (p == "EMERGENCY" || p == "E") return "EMERGENCY";
    return p;
}

std::vector<std::string> radiogram_lines(const LogRecord& record) {
    const MessageForm& f = record.form;
    std::vector<std::string> lines;

    std::string preamble = "NR";
    join(preamble, trimmed(f.message_number));
    join(preamble, radiogram_precedence(f.priority));
    join(preamble, trimmed(f.handling));
    join(preamble, trimmed(f.origin_call));
    join(preamble, std::to_string(message_check(record)));
    join(preamble, trimmed(f.utc_time));
    join(preamble, trimmed(f.date));
    lines.push_back(preamble);

    for (const Text* part : {&f.to, &f.address_line_1, &f.address_line_2}) {
        if (std::string line = trimmed(*part); !line.empty()) lines.push_back(line);
    }
    std::string place;
    join(place, trimmed(f.city));
    join(place, trimmed(f.state));
    join(place, trimmed(f.zip_code));
    if (!place.empty()) lines.push_back(place);
    if (std::string phone = trimmed(f.telephone); !phone.empty()) lines.push_back(phone);

    lines.push_back("BT");
    std::string group_line;
    size_t groups = 0;
    for (size_t k = 0; k < message_text_lines(record); ++k) {
        for (std::string_view word : words_of(f.text_lines[k])) {
            join(group_line, word);
            if (++groups % groups_per_line == 0) {
                lines.push_back(group_line);
                group_line.clear();
            }
        }
    }
    if (!group_line.empty()) lines.push_back(group_line);
    lines.push_back("BT");
    if (std::string signature = trimmed(f.signature); !signature.empty())
        lines.push_back(signature);
    lines.push_back("AR");
    return lines;
}

}  // namespace novex
