// A command line as the interpreter reads it: the redirections taken out, and the built-in
// command it names, if any.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace novex::shell {

struct Redirection {
    enum class Kind : uint8_t { Input, Output, Append };
    Kind kind;
    std::string target;  // as written (quotes removed)
    bool operator==(const Redirection&) const = default;
};

struct CommandLine {
    std::string command;  // the line without its redirections
    std::vector<Redirection> redirections;
};

// Takes "<", ">" and ">>" with the name after each out of the line, wherever they stand, as DOS
// does: they apply to the whole line. Inside double or single quotes they are text; a ">" right
// after a digit or followed by "&" ("2>&1", "2>errors") is left to /bin/sh. A name ends at a
// blank, a tab, "<", ">", "|" or the end; a quoted name at its closing quote. An operator without
// a name gives an empty target.
CommandLine split_redirections(const std::string& line);

enum class Builtin : uint8_t {
    None,
    Type,
    Echo,
    Cls,
    Cd,
    Ver,
    Exit,
    Dir,
    Copy,
    Del,
    Ren,
    Md,
    Rd,
    Help
};

struct Invocation {
    Builtin builtin = Builtin::None;
    std::string arguments;  // what follows the command word, its delimiter included
};

// The built-in a command names: the command word (letters, any case) is a built-in's name and
// ends the command or is followed by a delimiter (blank, tab, ".", ",", ";", "=", "/", "\",
// "+", "[", "]", '"'). A line with a pipe ("|" outside quotes) is /bin/sh's whole.
Invocation find_builtin(const std::string& command);

// The text without blanks and tabs at either end.
std::string trim(const std::string& text);

// The words of an argument text; double quotes keep blanks inside a word.
std::vector<std::string> words(const std::string& text);

// The last component of a name ("C:\LOG\NOVEX.TXT" is "NOVEX.TXT"; "PRN:" is "PRN").
std::string last_component(const std::string& name);

// HELP's list of the built-in commands, a line each, with the line ends of a terminal.
std::string builtin_help();

}  // namespace novex::shell
