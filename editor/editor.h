// The message editor: the start-up screens and the menu loop, message entry, the message files
// and the commands that work through the command interpreter. Every operation runs on the one
// console and ends the program through it on failure.
#pragma once

#include "console/console.h"
#include "record/message_form.h"

namespace novex {

// The menu's answer, reused as the throw-away answer of every prompt that only waits for Enter.
struct EditorState {
    Text command;
    Text print_answer;
};

// Loading line and title box, then the menu loop; returns never (X ends the program).
[[noreturn]] void run_editor(Console& console, EditorState& state);
void show_start_up(Console& console);
// One menu pass: tone, menu screen, command, dispatch. Returns after the command has run.
void menu_pass(Console& console, EditorState& state);
// The first half of a pass: tone, the whole menu screen, the prompt; leaves the answer,
// upper-cased, in state.command.
void read_menu_command(Console& console, EditorState& state);
// The second half: hands state.command to its command (anything unknown gets the warning).
void dispatch_command(Console& console, EditorState& state);
void empty_command_warning(Console& console);

// The E command: header, addressee and review, text and signature, then the files.
void enter_message(Console& console, EditorState& state);
// Header, addressee and review, text and signature into a fresh form, which is returned.
MessageForm compose_message(Console& console, EditorState& state);
// The same into `form`, each field holding what is typed of it as it is typed.
void fill_message(Console& console, EditorState& state, MessageForm& form);
// While it lives, and until the record is whole in the log (write_message_files), every end of
// the program keeps `form` as typed so far in the rescue file, when anything was typed
// (message_rescue.cpp).
class MessageGuard {
  public:
    MessageGuard(Console& console, const MessageForm& form);
    ~MessageGuard();
    MessageGuard(const MessageGuard&) = delete;
    MessageGuard& operator=(const MessageGuard&) = delete;

  private:
    Console& console_;
};
void enter_header(Console& console, MessageForm& form);
void enter_addressee(Console& console, MessageForm& form);
void enter_text(Console& console, EditorState& state, MessageForm& form);
void write_message_files(Console& console, EditorState& state, const MessageForm& form);

// The commands that work through the command interpreter.
void help_command(Console& console, EditorState& state);
void dos_shell_command(Console& console);
void print_command(Console& console, EditorState& state);
[[noreturn]] void exit_command(Console& console);

}  // namespace novex
