// The program's spine: the loading line and title box shown once per run, then the menu loop.
// Every pass draws the whole menu screen from nothing, so no command has to tidy up after itself.
#include <string>

#include "editor/editor.h"
#include "editor/header_layout.h"

namespace novex {
namespace {

// Code page 437 box, shade and block characters.
constexpr char box_top_left = '\xC9';      // 201
constexpr char box_horizontal = '\xCD';    // 205
constexpr char box_top_right = '\xBB';     // 187
constexpr char box_vertical = '\xBA';      // 186
constexpr char box_bottom_left = '\xC8';   // 200
constexpr char box_bottom_right = '\xBC';  // 188
constexpr char light_shade = '\xB0';       // 176
constexpr char full_block = '\xDB';        // 219

Text repeated(char ch, int count) {
    return Text(static_cast<size_t>(count), ch);
}

const Text loading_line = "LOADING NOVEX VERSION 2.93";
const Text box_title = "NOVEX VERSION 2.93";

struct PlacedText {
    int row;
    int column;
    const char* text;
};

// The lines under the box title, each 18 characters.
constexpr PlacedText title_lines[] = {
    {10, 31, "TRAFFIC MSG EDITOR"},
    {11, 31, " FOR AMATEUR RADIO"},
    {12, 30, "PLEASE STAND BY..."},
};

const Text bottom_banner = repeated(' ', 32) + "NOVEX VERSION 2.93" + repeated(' ', 30);
const Text top_banner = repeated(' ', 32) + "NOVEX EDITOR MENU" + repeated(' ', 31);
const Text shade_row = repeated(' ', 75) + light_shade + repeated(full_block, 4);
const Text command_bar =
    "     DOS SHELL      HELP     ENTER MESSAGE      EXIT      PRINT MESSAGE FILE    ";
const Text menu_prompt = "ENTER YOUR COMMAND: ";
const Text empty_command_text = "YOU PRESSED ENTER WITHOUT ANY COMMAND!  TRY AGAIN...";

// Each hot letter overprints the same letter of its label on the command bar.
struct HotLetter {
    int column;
    const char* letter;
};
constexpr HotLetter hot_letters[] = {{6, "D"}, {21, "H"}, {30, "E"}, {50, "X"}, {59, "P"}};

constexpr int shaded_rows = 17;

void show_loading_line(Console& console) {
    console.clear_screen();
    console.set_colors(14, 0);
    console.locate(10, 27);
    console.play_tone(700, 1);
    console.print_text(loading_line, PrintEnd::NewLine);
    console.pause_seconds(1);
}

void show_title_box(Console& console) {
    console.clear_screen();
    console.locate(8, 20);
    console.set_colors(14, 4);
    console.print_text(box_top_left + repeated(box_horizontal, 38) + box_top_right,
                       PrintEnd::NewLine);
    const Text side_row = box_vertical + repeated(' ', 38) + box_vertical;
    for (int row = 9; row <= 12; ++row) {
        console.locate(row, 20);
        console.print_text(side_row, PrintEnd::NewLine);
    }
    console.locate(13, 20);
    console.print_text(box_bottom_left + repeated(box_horizontal, 38) + box_bottom_right,
                       PrintEnd::NewLine);

    console.set_colors(11, 4);
    console.locate(9, 31);
    console.print_text(box_title, PrintEnd::NewLine);
    for (const PlacedText& line : title_lines) {
        console.locate(line.row, line.column);
        console.print_text(line.text, PrintEnd::NewLine);
    }
    console.pause_seconds(2);
}

void draw_menu_screen(Console& console) {
    console.locate(1, 1, 1, 7, 7);
    console.set_colors(15, 1);
    console.clear_screen();
    for (const HeaderPlace& label : header_places) {
        console.locate(label.row, label.column);
        console.print_text(Text(label.label), PrintEnd::NewLine);
    }

    console.locate(23, 1);
    console.set_colors(15, 4);
    console.print_text(bottom_banner, PrintEnd::NewLine);
    console.locate(1, 1);
    console.set_colors(14, 4);
    console.print_text(top_banner, PrintEnd::NewLine);

    // Each 80-character row absorbs its own pending wrap, so 17 prints fill rows 5 to 21.
    console.locate(5, 1);
    console.set_colors(3, 0);
    for (int i = 0; i < shaded_rows; ++i) console.print_text(shade_row, PrintEnd::NewLine);

    console.locate(22, 1);
    console.set_colors(15, 1);
    console.print_text(command_bar, PrintEnd::NewLine);
    bool first = true;
    for (const HotLetter& hot : hot_letters) {
        console.locate(22, hot.column);
        if (first) console.set_colors(12, 1);
        first = false;
        console.print_text(hot.letter, PrintEnd::NewLine);
    }
}

}  // namespace

void show_start_up(Console& console) {
    show_loading_line(console);
    show_title_box(console);
}

void read_menu_command(Console& console, EditorState& state) {
    console.play_tone(830, 2);
    draw_menu_screen(console);
    console.locate(21, 1);
    console.set_colors(14, 0);
    state.command = console.read_line(menu_prompt);
    state.command = to_upper(state.command);
}

void dispatch_command(Console& console, EditorState& state) {
    // The whole answer is compared, in this order; anything else is treated as empty.
    const Text& command = state.command;
    if (equal(command, "")) {
        empty_command_warning(console);
    } else if (equal(command, "H")) {
        help_command(console, state);
    } else if (equal(command, "E")) {
        enter_message(console, state);
    } else if (equal(command, "D")) {
        dos_shell_command(console);
    } else if (equal(command, "X")) {
        exit_command(console);
    } else if (equal(command, "P")) {
        print_command(console, state);
    } else {
        empty_command_warning(console);
    }
}

void menu_pass(Console& console, EditorState& state) {
    read_menu_command(console, state);
    dispatch_command(console, state);
}

void empty_command_warning(Console& console) {
    console.locate(8, 1);
    console.set_colors(15, 0);
    // The second tone follows the first in the background while the text is shown.
    console.play_tone(830, 2);
    console.play_tone(975, 1);
    console.print_text(empty_command_text, PrintEnd::NewLine);
    console.pause_seconds(2);
}

void fill_message(Console& console, EditorState& state, MessageForm& form) {
    enter_header(console, form);
    enter_addressee(console, form);
    enter_text(console, state, form);
}

MessageForm compose_message(Console& console, EditorState& state) {
    MessageForm form;
    fill_message(console, state, form);
    return form;
}

void enter_message(Console& console, EditorState& state) {
    MessageForm form;
    const MessageGuard guard(console, form);
    fill_message(console, state, form);
    write_message_files(console, state, form);
}

void run_editor(Console& console, EditorState& state) {
    show_start_up(console);
    for (;;) menu_pass(console, state);
}

}  // namespace novex
