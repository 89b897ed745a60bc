// The groups of a text: the runs of characters between blanks. The check counts them, the
// radiogram and its forms lay them out, and a field is trimmed to them. They all split here, so
// what the check counts is what goes out.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/text.h"

namespace novex {

// Calls `each` with every group of `text`, in order.
template <typename Fn>
void for_each_group(std::string_view text, Fn&& each) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) each(text.substr(start, i - start));
    }
}

// Returns how many groups `text` holds (as many as for_each_group finds, sixteen bytes at a
// look) and whether one of them is ARL (what an ARL numbered radiogram needs first).
struct LineGroups {
    size_t groups = 0;
    bool arl_group = false;
};
LineGroups count_groups_and_arl(std::string_view text);
// The same for lines in turn (no group runs across a line end), their counts summed. Lines that
// stand one after another in memory with CR LF between them, as a record read from a log holds
// its text, are looked at as one block.
LineGroups count_groups_and_arl(std::span<const std::string_view> lines);

// Returns the groups of the lines, in order.
std::vector<std::string_view> text_groups(std::span<const Text> lines);

// Appends the groups of `text` to `line`, each after one blank unless it starts the line.
void append_groups(std::string& line, std::string_view text);

// Returns the groups of `text` joined by one blank: a field trimmed, its runs of blanks made one.
std::string joined_groups(std::string_view text);

}  // namespace novex
