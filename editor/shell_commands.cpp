// PLACEHOLDER until the shell-backed commands are built.
#include "editor/editor.h"
namespace novex {
void help_command(Console&, EditorState&) {}
void dos_shell_command(Console&) {}
void print_command(Console&, EditorState&) {}
void exit_command(Console& console) { console.end_program(); }
}  // namespace novex
