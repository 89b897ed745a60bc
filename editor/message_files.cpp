// The message files: the finished message as one record, appended to the log NOVEX.TXT and
// written to the copy named by the message number, one line to each in turn; then
// "Files written!" and a wait for Enter.
#include "editor/editor.h"
#include "record/message_record.h"

namespace novex {

namespace {

constexpr int log_channel = 1;
constexpr int copy_channel = 2;
const Text log_name = "NOVEX.TXT";

void write_line(Console& console, int channel, std::span<const RecordPiece> pieces) {
    console.select_channel(channel);
    for (const RecordPiece& piece : pieces) console.print_text(Text(piece.text), piece.end);
}

}  // namespace

void write_message_files(Console& console, EditorState& state, const MessageForm& form) {
    console.open_output(form.message_number, copy_channel, OpenMode::Output);
    console.open_output(log_name, log_channel, OpenMode::Append);

    // One line to each file in turn; the log's empty line after a text ended early goes to the
    // log alone.
    for_each_record_line(form, [&](std::span<const RecordPiece> pieces, bool log_only) {
        write_line(console, log_channel, pieces);
        if (!log_only) write_line(console, copy_channel, pieces);
    });

    console.close_channel(log_channel);
    // The record is whole in the log: the message is safe, whatever happens to the copy.
    console.clear_rescue();
    console.close_channel(copy_channel);

    console.locate(5, 1);
    console.print_text("Files written!", PrintEnd::NewLine);
    state.command = console.read_line("PRESS ENTER: ");
}

}  // namespace novex
