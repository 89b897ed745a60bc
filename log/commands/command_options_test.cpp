// The one option parser: its grammar on a syntax of its own, and every command of the real
// program read by it (the message that names the argument at fault, status 2, "=" values, "--").
#include "log/commands/command_options.h"

#include <gtest/gtest.h>

#include "log/commands/command_table.h"
#include "log/commands/testing/log_fixtures.h"
#include "log/commands/testing/run_novex_log.h"
#include "log/reader/log_error.h"

namespace novex {
namespace {

using testing::run_novex_log;

constexpr OptionSpec sample_options[] = {
    {.name = "raw"},
    {.name = "output", .letter = 'o', .value = "FILE", .needs = "a file name"},
    {.name = "to", .value = "ADDRESS", .needs = "an address", .words = true, .repeats = true},
    {.name = "json", .group = 1},
    {.name = "csv", .group = 1}};
constexpr CommandSyntax sample{sample_options, "SEL", Positionals::One, "no record named"};

// What the parser made of the arguments, or the message it threw.
std::string read(const std::vector<std::string>& args) {
    try {
        const ParsedArguments p = parse_arguments("cmd", sample, args);
        std::string out = p.help ? "help" : "";
        for (const char* flag : {"raw", "json", "csv"}) {
            if (p.has(flag)) out += std::string(out.empty() ? "" : " ") + flag;
        }
        if (const auto o = p.value("output")) out += (out.empty() ? "o=" : " o=") + *o;
        for (const std::string& t : p.values("to")) out += (out.empty() ? "to=" : " to=") + t;
        for (const std::string& s : p.positionals()) out += (out.empty() ? "sel=" : " sel=") + s;
        return out;
    } catch (const LogError& e) {
        EXPECT_EQ(e.status, status_error) << e.what();
        return std::string("error: ") + e.what();
    }
}

TEST(CommandOptions, OneGrammarForEveryOption) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"#1"}, "sel=#1"},
        {{"--raw", "#1"}, "raw sel=#1"},
        {{"#1", "--raw"}, "raw sel=#1"},
        {{"-o", "x.pdf", "42"}, "o=x.pdf sel=42"},
        {{"--output", "x.pdf", "42"}, "o=x.pdf sel=42"},
        {{"--output=x.pdf", "42"}, "o=x.pdf sel=42"},
        {{"--output=a=b", "42"}, "o=a=b sel=42"},
        {{"-1"}, "sel=-1"},  // the last record, not an option
        {{"-"}, "sel=-"},
        {{"--", "--raw"}, "sel=--raw"},
        {{"--", "-o"}, "sel=-o"},
        {{"--to", "A", "B", "--to=C", "D", "--raw", "42"}, "raw to=A to=B to=C to=D sel=42"},
        {{"42", "--to", "A", "--", "B"}, "error: cmd: unexpected argument 'B' (novex-log --help)"},
        {{"--help"}, "help"},
        {{"--bogus", "--help"}, "help"},
        {{"--", "--help"}, "sel=--help"},
        {{"--bogus", "42"}, "error: cmd: unknown option '--bogus' (novex-log --help)"},
        {{"42", "--ouput", "x.pdf"}, "error: cmd: unknown option '--ouput' (novex-log --help)"},
        {{"-x", "42"}, "error: cmd: unknown option '-x' (novex-log --help)"},
        {{"-or", "42"}, "error: cmd: unknown option '-or' (novex-log --help)"},
        {{"--42"}, "error: cmd: unknown option '--42' (novex-log --help)"},
        {{"42", "-o"}, "error: cmd: -o needs a file name"},
        {{"42", "--output"}, "error: cmd: --output needs a file name"},
        {{"42", "--output="}, "error: cmd: --output needs a file name"},
        {{"42", "-o", ""}, "error: cmd: -o needs a file name"},
        {{"-o", "--raw", "42"}, "error: cmd: -o needs a file name"},
        {{"42", "--raw=yes"}, "error: cmd: --raw takes no value ('--raw=yes')"},
        {{"42", "43"}, "error: cmd: unexpected argument '43' (novex-log --help)"},
        {{"42", "--raw", "--raw"}, "error: cmd: unexpected argument '--raw' (novex-log --help)"},
        {{"42", "-o", "a", "-o", "b"}, "error: cmd: unexpected argument '-o' (novex-log --help)"},
        {{"42", "--json", "--csv"}, "error: cmd: unexpected argument '--csv' (novex-log --help)"},
        {{"--raw"}, "error: cmd: no record named"},
        {{}, "error: cmd: no record named"},
    };
    for (const auto& [args, expected] : cases) {
        std::string joined;
        for (const std::string& a : args) joined += " " + a;
        EXPECT_EQ(read(args), expected) << joined;
    }
}

TEST(CommandOptions, TheProgramsOwnOptionsEndAtTheCommand) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--log", "L", "list", "--json"}, "log=L at 2"},
        {{"--log=L", "--origin", "CT", "show", "--help"}, "log=L origin=CT at 3"},
        {{"search", "--", "--help"}, "at 0"},
        {{"--log", "list", "list"}, "log=list at 2"},
        {{"--origin"}, "error: --origin needs a place of origin"},
        {{"--bogus", "list"}, "error: unknown option '--bogus' (novex-log --help)"},
        {{"-h", "list"}, "help"},
        {{"list", "--help"}, "at 0"},  // the command's own --help
        {{}, "at 0"},
    };
    for (const auto& [args, expected] : cases) {
        std::string got;
        try {
            size_t at = 99;
            const ParsedArguments p = parse_arguments({}, program_syntax(), args, &at);
            if (p.help) {
                got = "help";
            } else {
                for (const char* name : {"log", "origin"}) {
                    if (const auto v = p.value(name)) got += std::string(name) + "=" + *v + " ";
                }
                got += "at " + std::to_string(at);
            }
        } catch (const LogError& e) {
            got = std::string("error: ") + e.what();
        }
        EXPECT_EQ(got, expected) << (args.empty() ? "" : args[0]);
    }
}

TEST(CommandOptions, TheUsageIsWrittenFromTheSyntax) {
    EXPECT_EQ(usage_of("cmd", sample),
              "cmd [--raw] [-o|--output FILE] [--to ADDRESS...] [--json | --csv] SEL");
    EXPECT_EQ(wrapped("cmd [--raw] [-o|--output FILE] --to ADDRESS... SEL", 0, 4, 24),
              "cmd [--raw]\n    [-o|--output FILE]\n    --to ADDRESS... SEL\n");
}

// The faults of the real program: each command's mistakes answered alike.
TEST(CommandOptions, EveryCommandNamesTheArgumentAtFaultWithStatus2) {
    testing::ScratchWorkDir dir;
    testing::write_messages({testing::worked_example_form()});
    const std::string help = " (novex-log --help)\n";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"form", "--bogus"}, "form: unknown option '--bogus'" + help},
        {{"print", "--bogus"}, "print: unknown option '--bogus'" + help},
        {{"flmsg", "--bogus"}, "flmsg: unknown option '--bogus'" + help},
        {{"show", "--bogus"}, "show: unknown option '--bogus'" + help},
        {{"radiogram", "--42"}, "radiogram: unknown option '--42'" + help},
        {{"form", "42", "--ouput", "x.pdf"}, "form: unknown option '--ouput'" + help},
        {{"form", "42", "-o", "x.pdf", "43"}, "form: unexpected argument '43'" + help},
        {{"list", "--xml"}, "list: unknown option '--xml'" + help},
        {{"search", "--field"}, "search: --field needs a field name\n"},
        {{"stats", "--month"}, "stats: --month needs a month (YYYY-MM)\n"},
        {{"flmsg", "42", "-o"}, "flmsg: -o needs a file name\n"},
        {{"flmsg", "--all", "-d"}, "flmsg: -d needs a folder\n"},
        {{"winlink", "42", "--to"}, "winlink: --to needs an address\n"},
        {{"winlink", "42", "--to", "A", "--since"}, "winlink: --since needs a date (YYYY-MM-DD)\n"},
        {{"--log"}, "--log needs a file name\n"},
        {{"--bogus", "list"}, "unknown option '--bogus'" + help},
        {{"verify", "--copies=yes"}, "verify: --copies takes no value ('--copies=yes')\n"},
        {{"stats", "--month=2026-13"}, "stats: give the month as YYYY-MM, not '2026-13'\n"},
        {{"search", "--field=nothing", "X"}, "search: no field named 'nothing'" + help},
    };
    for (const auto& [args, err] : cases) {
        const auto run = run_novex_log(args);
        EXPECT_EQ(run.err, "novex-log: " + err) << args[0] << " " << args[1];
        EXPECT_EQ(run.status, 2) << args[0] << " " << args[1];
        EXPECT_EQ(run.out, "") << args[0] << " " << args[1];
    }
}

TEST(CommandOptions, ValuesGoWithAnEqualsSignAndDashesEndTheOptions) {
    testing::ScratchWorkDir dir;
    MessageForm help = testing::worked_example_form();
    help.message_number = "43";
    help.text_lines = {};
    help.text_lines[0] = "TYPE --HELP";
    help.text_lines[1] = "END";
    testing::write_messages({testing::worked_example_form(), help});

    const auto found = run_novex_log({"search", "--", "--help"});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find("\n#2 "), std::string::npos) << found.out;
    EXPECT_EQ(found.out.find("\n#1 "), std::string::npos) << found.out;

    // Each "=" form answers as the spaced form does (the worked example the station's own).
    std::filesystem::create_directories("config/novex");
    testing::write_bytes("config/novex/station", "origin = NEWINGTON CT\nstation = N0ORIG\n");
    const std::pair<std::vector<std::string>, std::vector<std::string>> same[] = {
        {{"search", "--field=to", "PAT"}, {"search", "--field", "to", "PAT"}},
        {{"stats", "--month=2026-03"}, {"stats", "--month", "2026-03"}},
        {{"--log=NOVEX.TXT", "show", "#1"}, {"--log", "NOVEX.TXT", "show", "#1"}},
        {{"--origin=NEWINGTON CT", "radiogram", "42"},
         {"--origin", "NEWINGTON CT", "radiogram", "42"}},
        {{"flmsg", "42", "--output=a.m2s"}, {"flmsg", "42", "-o", "b.m2s"}},
        {{"form", "42", "--output=a.pdf"}, {"form", "42", "-o", "b.pdf"}},
    };
    for (const auto& [with_equals, spaced] : same) {
        const auto a = run_novex_log(with_equals);
        const auto b = run_novex_log(spaced);
        EXPECT_EQ(a.status, 0) << with_equals[0] << ": " << a.err;
        EXPECT_EQ(a.status, b.status) << with_equals[0];
        std::string a_out = a.out, b_out = b.out;
        // The two files' names differ; what is in them may not.
        for (std::string* out : {&a_out, &b_out}) {
            for (const char* name : {"a.m2s", "b.m2s", "a.pdf", "b.pdf"}) {
                const size_t at = out->find(name);
                if (at != std::string::npos) out->replace(at, 1, "?");
            }
        }
        EXPECT_EQ(a_out, b_out) << with_equals[0];
    }
    EXPECT_EQ(testing::read_bytes("a.m2s"), testing::read_bytes("b.m2s"));
    EXPECT_FALSE(testing::read_bytes("a.pdf").empty());
}

}  // namespace
}  // namespace novex
