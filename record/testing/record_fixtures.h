// For the record's tests: forms that probe the layout, and records read back from bytes by the
// record reader alone.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "record/message_record.h"
#include "record/record_parser.h"
#include "record/testing/worked_example.h"

namespace novex::testing {

// Forms that probe the record layout, each with a label: the worked example, empty fields,
// 255 characters everywhere, fields holding labels, lines of =, code page 437 and control
// codes, END on line 12, twelve lines without END.
inline std::vector<std::pair<std::string, MessageForm>> probing_forms() {
    std::vector<std::pair<std::string, MessageForm>> forms;
    forms.emplace_back("worked example", worked_example_form());
    MessageForm empty;
    empty.message_number = "1";
    forms.emplace_back("empty fields", empty);
    MessageForm longest = worked_example_form();
    for (Text* t : {&longest.your_call, &longest.origin_call, &longest.priority, &longest.handling,
                    &longest.date, &longest.utc_time, &longest.to, &longest.address_line_1,
                    &longest.from, &longest.from_call, &longest.signature})
        *t = std::string(255, 'W');
    for (Text& line : longest.text_lines) line = std::string(255, 'T');
    forms.emplace_back("255 characters everywhere", longest);
    MessageForm labels = worked_example_form();
    labels.your_call = "A ORIGIN CALL: B";
    labels.origin_call = " PRIORITY:  HANDLE: ";
    labels.priority = "YOUR CALL: ";
    labels.handling = " HANDLE: X";
    labels.date = "DATE:  UTC TIME: 1";
    labels.utc_time = " MESSAGE NUMBER: 7";
    labels.from = "FROM:  FROM CALL: ";
    labels.from_call = " FROM CALL: ";
    labels.to = "Address: TO: ";
    labels.text_lines[0] = "BREAK TEXT    X";
    labels.text_lines[1] = "MESSAGE TXT";
    labels.text_lines[2] = "END ";
    labels.text_lines[3] = "";
    labels.text_lines[4] = "end";
    labels.text_lines[5] = "END";
    labels.signature = "BREAK TEXT    ";
    forms.emplace_back("fields holding labels", labels);
    MessageForm separators = worked_example_form();
    separators.telephone = std::string(78, '=');
    separators.text_lines[0] = std::string(78, '=');
    separators.text_lines[1] = std::string(80, '=');
    separators.signature = std::string(78, '=');
    forms.emplace_back("lines of =", separators);
    MessageForm codes = worked_example_form();
    codes.your_call = "\x01\x04\x0F\x7F";
    codes.origin_call = "\xDB\xB0\xB1\xB2\xFF";
    codes.from = "\x80\x9A\xE1 ";
    codes.date = "MAR 5  ";  // its own blanks: lost, as the manual says
    codes.text_lines[0] = "\x10\x11\x13\x16\x17\x18\x19 \x80";
    codes.signature = "\xC9\xCD\xBB";
    forms.emplace_back("code page 437 and control codes", codes);
    MessageForm twelve = worked_example_form();
    for (Text& line : twelve.text_lines) line = "LINE";
    twelve.text_lines[11] = "END";
    forms.emplace_back("END on line 12", twelve);
    MessageForm no_end = worked_example_form();
    for (Text& line : no_end.text_lines) line = "TWELVE LINES NO END";
    forms.emplace_back("twelve lines without END", no_end);
    return forms;
}

// A record read back: where it starts and how long it is.
struct RecordRead {
    uint64_t offset = 0, length = 0;
    LogRecord record;
};

// The records of `bytes` in order, read one after another from the start; the walk stops at the
// first bytes that are not a whole record (its length is then 0).
inline std::vector<RecordRead> records_read_back(std::string_view bytes) {
    std::vector<RecordRead> out;
    for (uint64_t at = 0; at < bytes.size();) {
        RecordRead r;
        r.offset = at;
        ParseFailure failure;
        SeparatorLines separators;
        r.length = parse_record(bytes.substr(at), r.record, failure, separators);
        out.push_back(r);
        if (r.length == 0) break;
        at += r.length;
    }
    return out;
}

// The bytes a log holds after the editor has written each form in turn.
inline std::string log_of(const std::vector<MessageForm>& forms) {
    std::string bytes;
    for (const MessageForm& form : forms) bytes += format_message_record(form);
    return bytes;
}

}  // namespace novex::testing
