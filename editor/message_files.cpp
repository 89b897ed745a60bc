// The message files: the finished message as one record, appended to the log NOVEX.TXT and
// written to the copy named by the message number, one line to each in turn; then
// "Files written!" and a wait for Enter.
#include <vector>

#include "editor/editor.h"

namespace novex {

namespace {

constexpr int log_channel = 1;
constexpr int copy_channel = 2;
const Text log_name = "NOVEX.TXT";
const Text end_line = "END";

struct Item {
    Text text;
    PrintEnd end;
};
using RecordLine = std::vector<Item>;

// The record before the message text, line by line.
std::vector<RecordLine> record_head(const MessageForm& f) {
    const Text separator(78, '=');
    const Text blank_line(75, ' ');
    const PrintEnd stay = PrintEnd::Stay, zone = PrintEnd::NextZone, line = PrintEnd::NewLine;
    return {
        {{separator, line}},
        {{"YOUR CALL: ", stay},
         {f.your_call, zone},
         {" ORIGIN CALL: ", stay},
         {f.origin_call, zone},
         {" PRIORITY: ", stay},
         {f.priority, zone},
         {" HANDLE: ", stay},
         {f.handling, line}},
        {{"DATE: ", stay},
         {f.date, zone},
         {" UTC TIME: ", stay},
         {f.utc_time, zone},
         {" MESSAGE NUMBER: ", stay},
         {f.message_number, line}},
        {{separator, line}},
        {{"ADDRESS HEADER", line}},
        {{blank_line, line}},
        {{"FROM: ", stay}, {f.from, zone}, {" FROM CALL: ", stay}, {f.from_call, line}},
        {{"TO: ", stay}, {f.to, line}},
        {{"Address: ", stay}, {f.address_line_1, line}},
        {{"Address: ", stay}, {f.address_line_2, line}},
        {{"City: ", stay}, {f.city, line}},
        {{"State: ", stay}, {f.state, line}},
        {{"Zip Code: ", stay}, {f.zip_code, line}},
        {{"Telephone: ", stay}, {f.telephone, line}},
        {{"MESSAGE TXT", line}},
        {{blank_line, line}},
    };
}

void write_line(Console& console, int channel, const RecordLine& items) {
    console.select_channel(channel);
    for (const Item& item : items) console.print_text(item.text, item.end);
}

void write_to_both(Console& console, const RecordLine& items) {
    write_line(console, log_channel, items);
    write_line(console, copy_channel, items);
}

// The text ends with the line that holds "END", else with line 12. Every line up to there goes
// to both files, empty ones included, so that nothing typed after an empty line is lost.
size_t text_line_count(const MessageForm& form) {
    for (size_t k = 0; k < form.text_lines.size(); ++k) {
        if (equal(form.text_lines[k], end_line)) return k + 1;
    }
    return form.text_lines.size();
}

}  // namespace

void write_message_files(Console& console, EditorState& state, const MessageForm& form) {
    console.open_output(form.message_number, copy_channel, OpenMode::Output);
    console.open_output(log_name, log_channel, OpenMode::Append);

    for (const RecordLine& line : record_head(form)) write_to_both(console, line);

    const size_t lines = text_line_count(form);
    for (size_t k = 0; k < lines; ++k)
        write_to_both(console, {{form.text_lines[k], PrintEnd::NewLine}});
    // A text ended early is followed in the log, and only there, by one empty line.
    if (lines < form.text_lines.size()) write_line(console, log_channel, {{"", PrintEnd::NewLine}});

    write_to_both(console,
                  {{"BREAK TEXT ", PrintEnd::NextZone}, {form.signature, PrintEnd::NewLine}});

    console.close_channel(log_channel);
    console.close_channel(copy_channel);

    console.locate(5, 1);
    console.print_text("Files written!", PrintEnd::NewLine);
    state.command = console.read_line("PRESS ENTER: ");
}

}  // namespace novex
