// The command interpreter: one command line (or the interactive shell) handed to the
// interpreter named by COMSPEC, with the screen and keyboard lent to it until it ends and taken
// back where it left them.
//
// Of the PC's steps of lending the machine, Linux has the tones, the terminal modes and the
// cursor; the DOS memory block has no counterpart (the child is a process of its own), and the
// interrupt handlers become the child's own signal handling in its pseudo-terminal.
#include <string_view>

#include "console/console.h"

namespace novex {

namespace {

constexpr size_t longest_command_line = 124;
constexpr std::string_view comspec_entry = "COMSPEC=";
constexpr const char* default_interpreter = "\\COMMAND.COM";

// The first entry that begins with exactly "COMSPEC=" names the interpreter; a lower-case name
// or a blank before "=" is some other variable.
std::string interpreter_path(const std::vector<std::string>& environment) {
    for (const std::string& entry : environment)
        if (entry.starts_with(comspec_entry)) return entry.substr(comspec_entry.size());
    return default_interpreter;
}

}  // namespace

void Console::run_shell_command(const Text& command_line, Where where) {
    if (command_line.size() > longest_command_line)
        report_fatal_error(ErrorCode::IllegalFunctionCall, where);
    // The tail the interpreter receives: "/C" and a blank before a command line, nothing for
    // the interactive shell.
    std::vector<std::string> tail;
    if (!command_line.empty()) tail.push_back("/C " + command_line);

    const std::vector<std::string> environment = machine_.system.environment();
    const std::string path = interpreter_path(environment);

    // Lend the machine: no tone sounds over the child, and the child finds the cursor where the
    // console's stands, shown in the console's shape even while the console keeps it hidden.
    stop_tones();
    const bool cursor_was_visible = screen_.cursor_visible;
    screen_.cursor_visible = true;
    screen_.insert_shape = false;
    present();

    const RunResult result = machine_.processes.run(path, tail, environment, screen_);

    // Take it back: the cursor the child left is the console's, with the console's own
    // visibility; one left below the text window comes back into it as a new line does. The
    // console's colours were never the child's, so its later output goes on in them.
    screen_.cursor_visible = cursor_was_visible;
    if (screen_.row == bottom_row) new_line();
    // A Ctrl-Break while the child ran was the child's.
    machine_.keyboard.take_break();

    // Every case but the first ends the program.
    switch (result) {
        case RunResult::Done:
            return;
        case RunResult::NotFound:
            return report_fatal_error(ErrorCode::IllegalFunctionCall, where);
        case RunResult::OutOfMemory:
            return report_fatal_error(ErrorCode::OutOfMemory, where);
        case RunResult::Terminated:
            return end_by_signal();
    }
}

}  // namespace novex
