// novex-command: "/C <line>" carries out one command line and ends with its status; without a
// tail it is the interactive shell, until EXIT. "--help" or "/?", and "--version", as the first
// argument print the usage or the version instead.
#include <string>
#include <string_view>

#include "platform/program_info.h"
#include "shell/command_line.h"
#include "shell/interpreter.h"

namespace {

constexpr std::string_view usage =
    "Usage: novex-command [/C command line]\n"
    "       novex-command --help | /? | --version\n"
    "\n"
    "The DOS-style command interpreter of NOVEX, which the editor runs for its help,\n"
    "DOS shell, print and exit commands. With /C it carries out one command line and\n"
    "ends with its status; without arguments it prompts like DOS and reads commands\n"
    "until EXIT. Built in: DIR, COPY, DEL (ERASE), REN, MD, RD, TYPE, ECHO, CLS, CD,\n"
    "VER, HELP and EXIT, and the redirections >, >> and < to files and to the\n"
    "devices PRN, LPT1 to LPT3, NUL and CON; any other command line is handed to\n"
    "/bin/sh -c.\n"
    "\n"
    "  --help, /?  show this text and end\n"
    "  --version   show the version and end\n"
    "\n"
    "The commands and the exit status are described in novex-command(1).\n";

constexpr std::string_view version = "novex-command " NOVEX_VERSION "\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const std::string_view first = argv[1];
        if (first == "--help" || first == "/?")
            return novex::print_program_info("novex-command", usage);
        if (first == "--version") return novex::print_program_info("novex-command", version);
    }
    // The tail as DOS passes it: the arguments joined by blanks.
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    tail = novex::shell::trim(tail);
    novex::shell::Interpreter interpreter;
    if (tail.size() >= 2 && tail[0] == '/' && (tail[1] == 'C' || tail[1] == 'c'))
        return interpreter.run_line(novex::shell::trim(tail.substr(2)));
    return interpreter.run_interactive();
}
