// The group splitter's forms.
#include "record/text_groups.h"

namespace novex {

std::vector<std::string_view> text_groups(std::span<const Text> lines) {
    std::vector<std::string_view> groups;
    for (const Text& line : lines) {
        for_each_group(line, [&](std::string_view group) { groups.push_back(group); });
    }
    return groups;
}

void append_groups(std::string& line, std::string_view text) {
    for_each_group(text, [&](std::string_view group) {
        if (!line.empty()) line += ' ';
        line += group;
    });
}

std::string joined_groups(std::string_view text) {
    std::string out;
    append_groups(out, text);
    return out;
}

}  // namespace novex
