// The record layout as a table, and the formatter that applies the channels' zone rule to it.
#include "editor/message_record.h"

#include <array>

#include "console/print_zones.h"

namespace novex {

namespace {

constexpr PrintEnd stay = PrintEnd::Stay, zone = PrintEnd::NextZone, line = PrintEnd::NewLine;
using F = MessageForm;

const std::string separator(record_separator_width, '=');
const std::string blank_line(75, ' ');

const RecordItem separator_line[] = {{separator, nullptr, line}};
const RecordItem header_1[] = {
    {"YOUR CALL: ", nullptr, stay},    {{}, &F::your_call, zone},
    {" ORIGIN CALL: ", nullptr, stay}, {{}, &F::origin_call, zone},
    {" PRIORITY: ", nullptr, stay},    {{}, &F::priority, zone},
    {" HANDLE: ", nullptr, stay},      {{}, &F::handling, line},
};
const RecordItem header_2[] = {
    {"DATE: ", nullptr, stay},
    {{}, &F::date, zone},
    {" UTC TIME: ", nullptr, stay},
    {{}, &F::utc_time, zone},
    {" MESSAGE NUMBER: ", nullptr, stay},
    {{}, &F::message_number, line},
};
const RecordItem address_header[] = {{"ADDRESS HEADER", nullptr, line}};
const RecordItem blank[] = {{blank_line, nullptr, line}};
const RecordItem from_line[] = {
    {"FROM: ", nullptr, stay},
    {{}, &F::from, zone},
    {" FROM CALL: ", nullptr, stay},
    {{}, &F::from_call, line},
};
const RecordItem to_line[] = {{"TO: ", nullptr, stay}, {{}, &F::to, line}};
const RecordItem address_1[] = {{"Address: ", nullptr, stay}, {{}, &F::address_line_1, line}};
const RecordItem address_2[] = {{"Address: ", nullptr, stay}, {{}, &F::address_line_2, line}};
const RecordItem city[] = {{"City: ", nullptr, stay}, {{}, &F::city, line}};
const RecordItem state[] = {{"State: ", nullptr, stay}, {{}, &F::state, line}};
const RecordItem zip[] = {{"Zip Code: ", nullptr, stay}, {{}, &F::zip_code, line}};
const RecordItem telephone[] = {{"Telephone: ", nullptr, stay}, {{}, &F::telephone, line}};
const RecordItem message_text[] = {{"MESSAGE TXT", nullptr, line}};
const RecordItem tail[] = {{"BREAK TEXT ", nullptr, zone}, {{}, &F::signature, line}};

const std::array<RecordLineLayout, 16> head = {
    separator_line, header_1,  header_2,  separator_line, address_header, blank, from_line,
    to_line,        address_1, address_2, city,           state,          zip,   telephone,
    message_text,   blank,
};

}  // namespace

std::span<const RecordLineLayout> record_head_layout() {
    return head;
}

RecordLineLayout record_tail_layout() {
    return tail;
}

size_t record_text_line_count(const MessageForm& form) {
    for (size_t k = 0; k < form.text_lines.size(); ++k) {
        if (equal(form.text_lines[k], Text(record_end_word))) return k + 1;
    }
    return form.text_lines.size();
}

bool record_has_log_empty_line(const MessageForm& form) {
    return record_text_line_count(form) < form.text_lines.size();
}

std::string_view record_item_text(const RecordItem& item, const MessageForm& form) {
    if (item.field) return form.*item.field;
    return item.label;
}

std::string format_message_record(const MessageForm& form, RecordTarget target) {
    std::string out;
    out.reserve(1024);
    uint8_t column = 0;
    const auto put = [&](std::string_view bytes) {
        for (char c : bytes) column = column_after(column, c);
        out.append(bytes);
    };
    for_each_record_line(form, [&](std::span<const RecordPiece> pieces, bool log_only) {
        if (log_only && target == RecordTarget::Copy) return;
        for (const RecordPiece& piece : pieces) {
            put(piece.text);
            if (piece.end == PrintEnd::NextZone) put(std::string(blanks_to_next_zone(column), ' '));
            if (piece.end == PrintEnd::NewLine) put("\r\n");
        }
    });
    return out;
}

}  // namespace novex
