// PLACEHOLDER until the menu is built.
#include "editor/editor.h"
namespace novex {
void show_start_up(Console&) {}
void menu_pass(Console& console, EditorState& state) { state.command = to_upper(console.read_line("ENTER YOUR COMMAND: ")); if (state.command == "X") exit_command(console); }
void empty_command_warning(Console&) {}
void enter_message(Console&, EditorState&) {}
void run_editor(Console& console, EditorState& state) { show_start_up(console); for (;;) menu_pass(console, state); }
}  // namespace novex
