// novex-command: "/C <line>" carries out one command line and ends with its status; without a
// tail it is the interactive shell, until EXIT.
#include <string>

#include "shell/command_line.h"
#include "shell/interpreter.h"

int main(int argc, char** argv) {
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
