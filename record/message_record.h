// The message record: one finished message as the log NOVEX.TXT and the message copy receive
// it, its layout held once as data for the editor's writer and for the readers of the log.
//
// A record is the head (sixteen lines of labels and header fields), the text lines up to the one
// holding END or up to line 12, in the log only one empty line when the text ended before line
// 12, and the closing line with the signature. Every line ends with CR LF; a field that ends in
// a zone is padded as the output channels pad it (console/print_zones.h).
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "record/message_form.h"

namespace novex {

// One item of a record line: a fixed label (field == nullptr) or a field of the form with its
// name (as novex-log's JSON, CSV and `search --field` give it), and how the channel ends it.
struct RecordItem {
    std::string_view label;
    Text MessageForm::*field = nullptr;
    PrintEnd end = PrintEnd::Stay;
    std::string_view name;
};

// One line of the layout: its items in order, the last one ending the line.
using RecordLineLayout = std::span<const RecordItem>;

constexpr size_t record_separator_width = 78;
constexpr std::string_view record_end_word = "END";

// The layout itself, the one table everything below is derived from: the writer's lines, the
// reader's matching, the fields' names. A field joins the record by a member of MessageForm and
// an item in one line here.
namespace record_layout {

constexpr PrintEnd stay = PrintEnd::Stay, zone = PrintEnd::NextZone, line = PrintEnd::NewLine;
using F = MessageForm;

template <size_t N>
constexpr std::array<char, N> repeated(char c) {
    std::array<char, N> out{};
    out.fill(c);
    return out;
}
inline constexpr auto separator = repeated<record_separator_width>('=');
inline constexpr auto blank_row = repeated<75>(' ');

constexpr RecordItem label(std::string_view text, PrintEnd end = stay) {
    return {text, nullptr, end, {}};
}
constexpr RecordItem field(Text MessageForm::*member, PrintEnd end, std::string_view name) {
    return {{}, member, end, name};
}

inline constexpr RecordItem separator_line[] = {label({separator.data(), separator.size()}, line)};
inline constexpr RecordItem header_1[] = {
    label("YOUR CALL: "),    field(&F::your_call, zone, "your_call"),
    label(" ORIGIN CALL: "), field(&F::origin_call, zone, "origin_call"),
    label(" PRIORITY: "),    field(&F::priority, zone, "priority"),
    label(" HANDLE: "),      field(&F::handling, line, "handling"),
};
inline constexpr RecordItem header_2[] = {
    label("DATE: "),
    field(&F::date, zone, "date"),
    label(" UTC TIME: "),
    field(&F::utc_time, zone, "utc_time"),
    label(" MESSAGE NUMBER: "),
    field(&F::message_number, line, "message_number"),
};
inline constexpr RecordItem address_header[] = {label("ADDRESS HEADER", line)};
inline constexpr RecordItem blank[] = {label({blank_row.data(), blank_row.size()}, line)};
inline constexpr RecordItem from_line[] = {
    label("FROM: "),
    field(&F::from, zone, "from"),
    label(" FROM CALL: "),
    field(&F::from_call, line, "from_call"),
};
inline constexpr RecordItem to_line[] = {label("TO: "), field(&F::to, line, "to")};
inline constexpr RecordItem address_1[] = {label("Address: "),
                                           field(&F::address_line_1, line, "address_line_1")};
inline constexpr RecordItem address_2[] = {label("Address: "),
                                           field(&F::address_line_2, line, "address_line_2")};
inline constexpr RecordItem city[] = {label("City: "), field(&F::city, line, "city")};
inline constexpr RecordItem state[] = {label("State: "), field(&F::state, line, "state")};
inline constexpr RecordItem zip[] = {label("Zip Code: "), field(&F::zip_code, line, "zip_code")};
inline constexpr RecordItem telephone[] = {label("Telephone: "),
                                           field(&F::telephone, line, "telephone")};
inline constexpr RecordItem message_text[] = {label("MESSAGE TXT", line)};

// The sixteen lines before the message text.
inline constexpr auto head = std::to_array<RecordLineLayout>({
    separator_line,
    header_1,
    header_2,
    separator_line,
    address_header,
    blank,
    from_line,
    to_line,
    address_1,
    address_2,
    city,
    state,
    zip,
    telephone,
    message_text,
    blank,
});
// The closing line: "BREAK TEXT " to the next zone, the signature.
inline constexpr RecordItem tail[] = {label("BREAK TEXT ", zone),
                                      field(&F::signature, line, "signature")};

}  // namespace record_layout

constexpr std::span<const RecordLineLayout> record_head_layout() {
    return record_layout::head;
}
constexpr RecordLineLayout record_tail_layout() {
    return record_layout::tail;
}

// Calls `fn(item)` for every item of the head and of the closing line, in record order.
template <typename ItemFn>
constexpr void for_each_record_item(ItemFn&& fn) {
    for (RecordLineLayout line : record_head_layout()) {
        for (const RecordItem& item : line) fn(item);
    }
    for (const RecordItem& item : record_tail_layout()) fn(item);
}

// How many fields of the form the record holds (all but the text lines).
constexpr size_t record_field_count() {
    size_t n = 0;
    for_each_record_item([&](const RecordItem& item) { n += item.field ? 1 : 0; });
    return n;
}

// The place of a field among the record's fields, counted in record order from 0: where the
// reader keeps it (record/record_parser.h). A member that is no field of the record has none.
constexpr size_t record_field_slot(Text MessageForm::*member) {
    size_t n = 0, slot = record_field_count();
    for_each_record_item([&](const RecordItem& item) {
        if (!item.field) return;
        if (item.field == member) slot = n;
        ++n;
    });
    return slot;
}

// The record's fields in record order: slot k holds the member of field k.
inline constexpr auto record_field_members = [] {
    std::array<Text MessageForm::*, record_field_count()> out{};
    size_t n = 0;
    for_each_record_item([&](const RecordItem& item) {
        if (item.field) out[n++] = item.field;
    });
    return out;
}();

// The most items one line of the layout has.
constexpr size_t record_line_items_max() {
    size_t most = record_tail_layout().size();
    for (RecordLineLayout line : record_head_layout()) most = std::max(most, line.size());
    return most;
}

// What the reader needs of every line: each field named and no label named, the last item
// ending the line, and a label after every field that ends in a zone (the padding is found by
// the label that follows it). A layout that breaks this does not compile.
constexpr bool record_line_readable(RecordLineLayout line) {
    if (line.empty() || line.back().end != PrintEnd::NewLine) return false;
    for (size_t k = 0; k < line.size(); ++k) {
        const RecordItem& item = line[k];
        if (item.name.empty() == (item.field != nullptr)) return false;
        if (item.field && item.end == PrintEnd::NextZone &&
            (k + 1 == line.size() || line[k + 1].field))
            return false;
    }
    return true;
}
constexpr bool record_layout_readable() {
    for (RecordLineLayout line : record_head_layout()) {
        if (!record_line_readable(line)) return false;
    }
    return record_line_readable(record_tail_layout());
}
static_assert(record_layout_readable());

// Returns how many text lines a record holds: up to and with the first one that is exactly
// END, else all 12.
size_t record_text_line_count(const MessageForm& form);
// Says whether the log has an empty line after the text; only the log has one, and only after
// a text that ended before line 12.
bool record_has_log_empty_line(const MessageForm& form);

// Returns the text an item prints for a form: its label, or the form's field.
std::string_view record_item_text(const RecordItem& item, const MessageForm& form);

// One line of a record as printed: each text and how it ends.
struct RecordPiece {
    std::string_view text;
    PrintEnd end;
};
// Calls `line(pieces, log_only)` for every line of the form's record in order; `log_only`
// marks the log's empty line. The editor's writer and the formatter both walk this.
template <typename LineFn>
void for_each_record_line(const MessageForm& form, LineFn&& line);

enum class RecordTarget : uint8_t { Log, Copy };

// Exactly the bytes the target receives for the form when it is a disk file.
std::string format_message_record(const MessageForm& form, RecordTarget target = RecordTarget::Log);

// ---------------------------------------------------------------------------------------------

template <typename LineFn>
void for_each_record_line(const MessageForm& form, LineFn&& line) {
    std::array<RecordPiece, record_line_items_max()> pieces;
    const auto emit = [&](RecordLineLayout layout) {
        size_t n = 0;
        for (const RecordItem& item : layout)
            pieces[n++] = RecordPiece{record_item_text(item, form), item.end};
        line(std::span<const RecordPiece>(pieces.data(), n), false);
    };
    for (RecordLineLayout layout : record_head_layout()) emit(layout);
    const size_t lines = record_text_line_count(form);
    for (size_t k = 0; k < lines; ++k) {
        pieces[0] = RecordPiece{form.text_lines[k], PrintEnd::NewLine};
        line(std::span<const RecordPiece>(pieces.data(), 1), false);
    }
    if (record_has_log_empty_line(form)) {
        pieces[0] = RecordPiece{{}, PrintEnd::NewLine};
        line(std::span<const RecordPiece>(pieces.data(), 1), true);
    }
    emit(record_tail_layout());
}

}  // namespace novex
