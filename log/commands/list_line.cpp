// The list's line: fixed columns, with the addressee and sender narrowed to fit a terminal.
#include "log/commands/list_line.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "record/arrl_check.h"

namespace novex {

namespace {

// The list's columns in order, each with its heading and width; the addressee's and sender's
// widths (0 here) come from the layout. The last two are right-aligned.
struct ListColumn {
    std::string_view heading;
    size_t width;
    bool right = false;
};
enum class Col : uint8_t { position, number, origin, date, utc, priority, to, from, check, lines };
constexpr ListColumn list_columns[] = {
    {"POS", 7},       {"NR", 9}, {"ORIGIN", 8}, {"DATE", 11},       {"UTC", 8},
    {"PRIORITY", 11}, {"TO", 0}, {"FROM", 0},   {"CHECK", 7, true}, {"LINES", 6, true}};

constexpr const ListColumn& column_of(Col c) {
    return list_columns[static_cast<size_t>(c)];
}

constexpr size_t width(Col c) {
    return column_of(c).width;
}

// The columns that keep their widths on a terminal of any width.
constexpr size_t fixed_width() {
    size_t sum = 0;
    for (const ListColumn& c : list_columns) sum += c.width;
    return sum;
}

// A field of the record by its slot, worked out where this is compiled.
template <Text MessageForm::*member>
std::string_view field_of(const LogRecord& record) {
    static constexpr size_t slot = record_field_slot(member);
    return record.field(slot);
}

}  // namespace

Output::Row ListLayout::rest_row(size_t to, size_t from, std::string_view cut, size_t gap) {
    // The addressee and sender may be narrowed, each leaving the gap after it.
    const auto narrowed = [&](size_t w) { return static_cast<uint32_t>(w - gap); };
    const auto after = static_cast<uint16_t>(gap);
    const Output::Column columns[] = {{{}, width(Col::number)},
                                      {{}, width(Col::origin)},
                                      {{}, width(Col::date)},
                                      {{}, width(Col::utc)},
                                      {{}, width(Col::priority)},
                                      {{}, narrowed(to), after, false, true},
                                      {{}, narrowed(from), after, false, true},
                                      {{}, width(Col::check), 0, true},
                                      {{}, width(Col::lines), 0, true}};
    return Output::Row(columns, cut);
}

ListLayout list_layout(const Output& out) {
    ListLayout layout;
    const size_t columns = out.terminal_columns();
    if (columns == 0) return layout;
    if (out.charset() == Charset::Utf8) layout.cut = "\u2026";
    layout.gap = 1;
    // The other columns keep their widths; the addressee and sender share what is left, as the
    // whole columns do, down to a few characters each.
    constexpr size_t others = fixed_width();
    constexpr size_t narrowest = 6;
    const size_t room = columns > others ? columns - others : 0;
    if (room < layout.to + layout.from) {
        layout.to = std::max(narrowest, (room + 1) / 2);
        layout.from = std::max(narrowest, room - std::min(room, layout.to));
    }
    layout.rest = ListLayout::rest_row(layout.to, layout.from, layout.cut, layout.gap);
    return layout;
}

void write_list_heading(Output& out, const ListLayout& layout) {
    static constexpr std::string_view blanks = "        ";
    for (const ListColumn& c : list_columns) {
        if (c.right) {
            out.raw(blanks.substr(0, c.width - c.heading.size())).raw(c.heading);
        } else {
            const size_t w = &c == &column_of(Col::to)     ? layout.to
                             : &c == &column_of(Col::from) ? layout.from
                                                           : c.width;
            out.column(c.heading, w);
        }
    }
    out.raw("\n");
}

void write_list_position(Output& out, size_t position) {
    // A position of up to six digits fills the column with "#" and blanks: made in place, written
    // in one copy.
    constexpr size_t w = width(Col::position);
    if (position >= 1000000) {
        out.number_column(position, w, "#");
        return;
    }
    char column[16];
    std::memcpy(column, "#               ", sizeof column);
    const size_t digits = position < 10       ? 1
                          : position < 100    ? 2
                          : position < 1000   ? 3
                          : position < 10000  ? 4
                          : position < 100000 ? 5
                                              : 6;
    put_digits(column + 1 + digits, position);
    out.raw({column, w});
}

void write_list_rest(Output& out, const LogRecord& record, const ListLayout& layout) {
    using F = MessageForm;
    // The check and the count of lines in decimal, at the ends of buffers.
    const size_t lines = message_text_lines(record);
    const MessageCheck check = text_check(record.text().first(lines));
    std::array<char, 24> check_digits, line_digits;
    char* const check_end = check_digits.data() + check_digits.size();
    char* check_start = put_digits(check_end, check.groups);
    if (check.arl) {
        check_start -= 4;
        std::memcpy(check_start, "ARL ", 4);
    }
    char* const lines_end = line_digits.data() + line_digits.size();
    char* const lines_start = put_digits(lines_end, lines);
    // The station of origin beside the number: numbers are unique only for one station of origin.
    const std::string_view texts[] = {field_of<&F::message_number>(record),
                                      field_of<&F::origin_call>(record),
                                      field_of<&F::date>(record),
                                      field_of<&F::utc_time>(record),
                                      field_of<&F::priority>(record),
                                      field_of<&F::to>(record),
                                      field_of<&F::from>(record),
                                      {check_start, static_cast<size_t>(check_end - check_start)},
                                      {lines_start, static_cast<size_t>(lines_end - lines_start)}};
    out.columns(layout.rest, texts).raw("\n");
}

void write_list_line(Output& out, const LogRecord& record, size_t position,
                     const ListLayout& layout) {
    write_list_position(out, position);
    write_list_rest(out, record, layout);
}

}  // namespace novex
