// The command line of both programs: --help and --version (and /? for the interpreter) print
// their text on standard output and end with status 0 before anything touches the terminal,
// with or without one; a write error is reported; an unknown option is refused, every other
// argument ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/scratch_dir.h"
#include "tests/harness/detached_run.h"
#include "tests/harness/pty_session.h"

namespace novex {
namespace {

namespace fs = std::filesystem;
using e2e::Outcome;
using e2e::program_path;
using e2e::PtyOptions;
using e2e::PtySession;
using e2e::run_without_terminal;
using testing::ScratchDir;

// A usage text as terminal programs give it: "Usage: <program>" first, lines that fit an
// 80-column terminal, the manual page named, a newline at the end.
::testing::AssertionResult is_usage(const std::string& program, const std::string& text) {
    if (text.rfind("Usage: " + program + " ", 0) != 0)
        return ::testing::AssertionFailure() << "does not begin with the usage line:\n" << text;
    if (text.find(program + "(1)") == std::string::npos)
        return ::testing::AssertionFailure() << "does not name " << program << "(1):\n" << text;
    if (text.empty() || text.back() != '\n')
        return ::testing::AssertionFailure() << "does not end in a newline";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 79) return ::testing::AssertionFailure() << "too long: " << line;
    return ::testing::AssertionSuccess();
}

struct Case {
    const char* program;
    std::vector<std::string> args;
    bool help;  // else the version
};

const Case cases[] = {
    {"novex", {"--help"}, true},
    {"novex", {"--version"}, false},
    {"novex", {"extra", "--version", "--help"}, false},  // the first of the two, the rest ignored
    {"novex-command", {"--help"}, true},
    {"novex-command", {"/?"}, true},
    {"novex-command", {"--version"}, false},
};

std::string expected_version(const std::string& program) {
    return program + " 2.93\n";
}

TEST(CommandLine, HelpAndVersionWithoutATerminal) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args.front());
        const Outcome run = run_without_terminal(c.program, c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        if (c.help)
            EXPECT_TRUE(is_usage(c.program, run.out));
        else
            EXPECT_EQ(run.out, expected_version(c.program));
    }
    EXPECT_EQ(run_without_terminal("novex-command", {"/?"}).out,
              run_without_terminal("novex-command", {"--help"}).out);
}

// The interpreter's usage names every built-in that its HELP lists.
TEST(CommandLine, InterpretersUsageNamesEveryBuiltIn) {
    const std::string usage = run_without_terminal("novex-command", {"--help"}).out;
    const Outcome help = run_without_terminal("novex-command", {"/C", "HELP"});
    ASSERT_EQ(help.status, 0);
    std::istringstream lines(help.out);
    size_t named = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(0, line.find(' '));
        if (name.empty() || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != name.npos)
            continue;
        ++named;
        EXPECT_TRUE(std::regex_search(usage, std::regex("\\b" + name + "\\b"))) << name;
    }
    EXPECT_NE(named, 0u) << help.out;
}

// In a terminal: exactly the text's bytes arrive (LF become CR LF), so nothing was drawn, asked
// or switched; the terminal's modes are as before.
TEST(CommandLine, HelpAndVersionLeaveTheTerminalAlone) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args.front());
        const Outcome plain = run_without_terminal(c.program, c.args);
        ScratchDir dir;
        std::string command = "stty -g > .before; '" + program_path(c.program) + "'";
        for (const std::string& a : c.args) command += " '" + a + "'";
        command += "; status=$?; stty -g > .after; exit $status";
        PtyOptions o;
        o.cwd = dir.path().string();
        o.binary = "/bin/sh";
        o.args = {"-c", command};
        PtySession s(o);
        EXPECT_EQ(s.wait_exit(15), 0);
        const size_t newlines = std::count(plain.out.begin(), plain.out.end(), '\n');
        EXPECT_EQ(s.output_bytes(), plain.out.size() + newlines);
        const std::string first_line = plain.out.substr(0, plain.out.find('\n'));
        EXPECT_TRUE(s.wait_for(1, 1, first_line, 5));
        EXPECT_FALSE(dir.read(".before").empty());
        EXPECT_EQ(dir.read(".before"), dir.read(".after"));
    }
}

// An option the editor does not know is refused in one line before the terminal is touched; a
// word that is not an option is ignored, as are the options after --help or --version.
TEST(CommandLine, AnUnknownOptionIsRefusedWithTheUsageHint) {
    struct Refused {
        std::vector<std::string> args;
        std::string option;
    };
    const Refused refused[] = {
        {{"--bogus"}, "--bogus"},
        {{"-x"}, "-x"},
        {{"--help=all"}, "--help=all"},
        {{"extra", "--version2", "--help"}, "--version2"},
    };
    for (const Refused& r : refused) {
        const Outcome run = run_without_terminal("novex", r.args);
        EXPECT_EQ(run.status, 2) << r.option;
        EXPECT_EQ(run.err,
                  "novex: unknown option '" + r.option + "' (novex --help shows the usage)\n");
        EXPECT_EQ(run.out, "");
    }
    // On a terminal: the line and nothing drawn, the modes as before.
    ScratchDir dir;
    PtyOptions o;
    o.cwd = dir.path().string();
    o.binary = "/bin/sh";
    o.args = {"-c", "stty -g > .before; '" + program_path("novex") +
                        "' --bogus; status=$?; stty -g > .after; exit $status"};
    PtySession s(o);
    EXPECT_EQ(s.wait_exit(15), 2);
    const std::string line = "novex: unknown option '--bogus' (novex --help shows the usage)";
    EXPECT_TRUE(s.wait_for(1, 1, line, 5));
    EXPECT_EQ(s.output_bytes(), line.size() + 2);
    EXPECT_EQ(dir.read(".before"), dir.read(".after"));
}

TEST(CommandLine, WriteErrorIsReported) {
    for (const char* program : {"novex", "novex-command"}) {
        const Outcome run = run_without_terminal(program, {"--help"}, "/dev/full");
        EXPECT_EQ(run.status, 1) << program;
        EXPECT_EQ(run.err, std::string(program) + ": write error: No space left on device\n");
    }
}

// Past its first argument the interpreter's command line is its own: "/C echo --help" echoes.
TEST(CommandLine, InterpreterTakesOptionsOnlyFirst) {
    const Outcome run = run_without_terminal("novex-command", {"/C", "echo", "--help", "/?"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "--help /?\r\n");
}

}  // namespace
}  // namespace novex
