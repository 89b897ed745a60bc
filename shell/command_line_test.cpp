// Reading a command line: the redirections DOS takes out of it, and the built-in it names.
#include "shell/command_line.h"

#include <gtest/gtest.h>

namespace novex::shell {
namespace {

using Kind = Redirection::Kind;

TEST(CommandLineTest, RedirectionsAreTakenOutWhereverTheyStand) {
    struct Case {
        std::string line;
        std::string command;
        std::vector<Redirection> redirections;
    };
    const std::vector<Case> cases = {
        {"type novex.txt >> prn", "type novex.txt ", {{Kind::Append, "prn"}}},
        {"type a.txt>b.txt", "type a.txt", {{Kind::Output, "b.txt"}}},
        {">out.txt echo hi", " echo hi", {{Kind::Output, "out.txt"}}},
        {"sort < in.txt > out.txt", "sort  ", {{Kind::Input, "in.txt"}, {Kind::Output, "out.txt"}}},
        {"echo x >\"my file\" y", "echo x  y", {{Kind::Output, "my file"}}},
        {"echo \"a > b\" 'c < d'", "echo \"a > b\" 'c < d'", {}},
        {"ls 2>&1 > list", "ls 2>&1 ", {{Kind::Output, "list"}}},
        {"ls 2>errors", "ls 2>errors", {}},
        {"echo >", "echo ", {{Kind::Output, ""}}},
        {"a >x|more", "a |more", {{Kind::Output, "x"}}},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = split_redirections(c.line);
        EXPECT_EQ(parsed.command, c.command) << c.line;
        EXPECT_EQ(parsed.redirections, c.redirections) << c.line;
    }
}

TEST(CommandLineTest, BuiltinsAreNamedInAnyCaseAndEndAtADelimiter) {
    struct Case {
        std::string command;
        Builtin builtin;
        std::string arguments;
    };
    const std::vector<Case> cases = {
        {"type help.txt", Builtin::Type, " help.txt"},
        {"TyPe HELP.TXT", Builtin::Type, " HELP.TXT"},
        {"  echo  hi", Builtin::Echo, "  hi"},
        {"echo.", Builtin::Echo, "."},
        {"ECHO", Builtin::Echo, ""},
        {"cd..", Builtin::Cd, ".."},
        {"cd\\", Builtin::Cd, "\\"},
        {"chdir /tmp", Builtin::Cd, " /tmp"},
        {"cls", Builtin::Cls, ""},
        {"ver", Builtin::Ver, ""},
        {"exit", Builtin::Exit, ""},
        {"typeset x", Builtin::None, ""},
        {"echo-x", Builtin::None, ""},
        {"echo hi | tr a-z A-Z", Builtin::None, ""},
        {"echo 'a|b'", Builtin::Echo, " 'a|b'"},
        {"ls -l", Builtin::None, ""},
        {"", Builtin::None, ""},
    };
    for (const Case& c : cases) {
        const Invocation found = find_builtin(c.command);
        EXPECT_EQ(found.builtin, c.builtin) << c.command;
        if (c.builtin != Builtin::None) {
            EXPECT_EQ(found.arguments, c.arguments) << c.command;
        }
    }
}

}  // namespace
}  // namespace novex::shell
