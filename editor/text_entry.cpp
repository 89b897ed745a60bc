// The message text and the signature: up to twelve lines under a column ruler, each numbered at
// the right edge of its row once entered, ended early by a line "END"; then the signature, the
// closing message and a clean work area for the writing of the files.
#include <string>

#include "editor/editor.h"

namespace novex {
namespace {

const Text first_instruction =
    "Enter Message now... 78 characters per line maximum. TYPE END on Line by ";
const Text second_instruction = "itself to end message.";
const Text start_prompt = "PRESS ENTER TO BEGIN MESSAGE: ";
const Text line_prompt = "> ";
const Text signature_prompt = "TYPE YOUR SIGNATURE: ";
const Text closing_message = "End of Message, writing to file: NOVEX.TXT";
const Text end_line = "END";

Text blanks(int count) {
    return Text(static_cast<size_t>(count), ' ');
}

void blank_rows(Console& console, int width, int rows) {
    for (int i = 0; i < rows; ++i) console.print_text(blanks(width), PrintEnd::NewLine);
}

// A blank, then 14 groups of four hyphens and a bar, then four hyphens: bars in 6, 11, ..., 71.
Text ruler() {
    Text text = " ";
    for (int i = 0; i < 14; ++i) text += "----|";
    return text + "----";
}

// "   1" to "  12": right-aligned in four cells.
Text line_label(int n) {
    Text digits = std::to_string(n);
    return blanks(4 - static_cast<int>(digits.size())) + digits;
}

void show_instructions(Console& console, EditorState& state) {
    // The review of the addressee block goes; the cursor ends on row 20 for the instructions.
    console.locate(5, 1, 1, 7, 7);
    blank_rows(console, 67, 15);
    console.set_colors(6, 0);
    console.print_text(first_instruction, PrintEnd::NewLine);
    console.print_text(second_instruction, PrintEnd::NewLine);

    console.locate(8, 1);
    console.set_colors(15, 0);
    state.command = console.read_line(start_prompt);
}

void enter_lines(Console& console, MessageForm& form) {
    console.locate(5, 1);
    blank_rows(console, 73, 15);
    console.locate(5, 1);
    console.set_colors(14, 4);
    console.print_text(ruler(), PrintEnd::NewLine);

    // Each label's new line leaves the cursor where the next line's prompt goes.
    console.locate(6, 1);
    for (int n = 1; n <= 12; ++n) {
        Text& line = form.text_lines[static_cast<size_t>(n - 1)];
        console.set_colors(11, 0);
        line = console.read_line(line_prompt, &line);
        line = to_upper(line);
        console.locate(5 + n, 77);
        console.set_colors(14, 1);
        console.print_text(line_label(n), PrintEnd::NewLine);
        // Tested after the label, so the end line is numbered like the others.
        if (equal(line, end_line)) break;
    }
}

void finish_text(Console& console, MessageForm& form) {
    console.set_colors(10, 0);
    form.signature = console.read_line(signature_prompt, &form.signature);
    form.signature = to_upper(form.signature);

    console.locate(20, 1);
    console.set_colors(11, 0);
    blank_rows(console, 73, 2);
    console.locate(19, 1);
    console.set_colors(10, 0);
    console.print_text(closing_message, PrintEnd::NewLine);
    console.pause_seconds(3);
    console.locate(5, 1);
    blank_rows(console, 79, 17);
}

}  // namespace

void enter_text(Console& console, EditorState& state, MessageForm& form) {
    form.text_lines.fill(Text());
    show_instructions(console, state);
    enter_lines(console, form);
    finish_text(console, form);
}

}  // namespace novex
