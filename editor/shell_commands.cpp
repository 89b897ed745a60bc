// The menu commands that work through the command interpreter: help (H), DOS shell (D), print
// (P) and exit (X). Each begins on the drawn menu screen in 14 on 0; all but X hand back to the
// next menu pass, which draws everything again.
#include "editor/editor.h"

namespace novex {

namespace {

const Text help_command_line = "type help.txt";
const Text help_prompt = "PRESS ENTER KEY TO CONTINUE: ";
const Text shell_title = "NOVEX 2.93 Dos Shell";
const Text shell_hint = "Type EXIT AND THEN [ENTER] TO RETURN TO NOVEX";
const Text shell_return_notice = "RETURNING FROM DOS SHELL COMMAND";
const Text prompt_blanking(33, ' ');
const Text print_question = "Enter 'P' to print message file or [ENTER] to return to NOVEX: ";
const Text print_command_line = "type novex.txt >> prn";
const Text exit_command_line = "type bye.now";
// How long a report stands before the menu comes back (a key ends it sooner).
constexpr int32_t report_pause_seconds = 2;

}  // namespace

void help_command(Console& console, EditorState& state) {
    // Cleared while the menu's 14 on 0 is in force: the help file lands on yellow-on-black
    // cells.
    console.clear_screen();
    console.set_colors(7, 0);
    console.run_shell_command(help_command_line);
    console.locate(24, 1);
    state.command = console.read_line(help_prompt);
}

void dos_shell_command(Console& console) {
    console.set_colors(7, 0);
    console.clear_screen();
    console.print_text(shell_title, PrintEnd::NewLine);
    console.print_text(shell_hint, PrintEnd::NewLine);
    console.run_shell_command("");
    console.clear_screen();
    console.set_colors(12, 0);
    console.print_text(shell_return_notice, PrintEnd::NewLine);
    console.pause_seconds(report_pause_seconds);
}

void print_command(Console& console, EditorState& state) {
    console.locate(21, 1);
    console.print_text(prompt_blanking, PrintEnd::NewLine);
    console.set_colors(12, 0);
    console.locate(6, 1);
    state.print_answer = console.read_line(print_question);
    // Any answer at all prints, not only "P".
    if (state.print_answer.empty()) return;
    const auto before = console.screen().cells;
    console.run_shell_command(print_command_line);
    // A printed log leaves the screen as it was; whatever the interpreter wrote is its report
    // that nothing printed ("Write fault error writing device PRN"), which stands for the
    // reports' pause before the next menu pass draws over it.
    if (console.screen().cells != before) console.pause_seconds(report_pause_seconds);
}

void exit_command(Console& console) {
    console.set_colors(7, 0);
    console.clear_screen();
    console.run_shell_command(exit_command_line);
    console.end_program();
}

}  // namespace novex
