// The list's line: fixed columns, with the addressee and sender narrowed to fit a terminal.
#include "log/commands/list_line.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "record/arrl_check.h"

namespace novex {

namespace {

// `prefix` and `n` in decimal, at the end of `buffer`: no allocation per list line.
std::string_view decimal(uint64_t n, std::array<char, 24>& buffer, std::string_view prefix = {}) {
    size_t k = buffer.size();
    do {
        buffer[--k] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    k -= prefix.size();
    std::copy(prefix.begin(), prefix.end(), buffer.begin() + static_cast<long>(k));
    return {buffer.data() + k, buffer.size() - k};
}

void right(Output& out, uint64_t n, size_t width, std::string_view prefix = {}) {
    std::array<char, 24> buffer;
    const std::string_view digits = decimal(n, buffer, prefix);
    static constexpr std::string_view blanks = "                        ";
    out.raw(blanks.substr(0, digits.size() < width ? width - digits.size() : 0)).raw(digits);
}

// A column of the list that may be narrowed: the text cut to leave the layout's gap.
void narrowed_column(Output& out, std::string_view text, size_t width, const ListLayout& layout) {
    out.column(text, width - layout.gap, layout.cut).raw(std::string_view("  ", layout.gap));
}

}  // namespace

ListLayout list_layout(const Output& out) {
    ListLayout layout;
    const size_t columns = out.terminal_columns();
    if (columns == 0) return layout;
    if (out.charset() == Charset::Utf8) layout.cut = "\u2026";
    layout.gap = 1;
    // The other columns keep their widths; the addressee and sender share what is left, as the
    // whole columns do, down to a few characters each.
    constexpr size_t others = 7 + 9 + 11 + 8 + 11 + 7 + 6;
    constexpr size_t narrowest = 6;
    const size_t room = columns > others ? columns - others : 0;
    if (room >= layout.to + layout.from) return layout;
    layout.to = std::max(narrowest, (room + 1) / 2);
    layout.from = std::max(narrowest, room - std::min(room, layout.to));
    return layout;
}

void write_list_heading(Output& out, const ListLayout& layout) {
    out.raw("POS    NR       DATE       UTC     PRIORITY   ");
    out.column("TO", layout.to).column("FROM", layout.from).raw("  CHECK LINES\n");
}

void write_list_position(Output& out, size_t position) {
    std::array<char, 24> buffer;
    out.column(decimal(position, buffer, "#"), 7);
}

void write_list_rest(Output& out, const LogRecord& record, const ListLayout& layout) {
    const MessageForm& f = record.form;
    out.column(f.message_number, 9).column(f.date, 11).column(f.utc_time, 8);
    out.column(f.priority, 11);
    narrowed_column(out, f.to, layout.to, layout);
    narrowed_column(out, f.from, layout.from, layout);
    const MessageCheck check = message_check(record);
    right(out, check.groups, 7, check.arl ? "ARL " : "");
    right(out, message_text_lines(record), 6);
    out.raw("\n");
}

void write_list_line(Output& out, const LogRecord& record, size_t position,
                     const ListLayout& layout) {
    write_list_position(out, position);
    write_list_rest(out, record, layout);
}

}  // namespace novex
