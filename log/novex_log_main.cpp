// novex-log: find, check, export, print and recover the messages in the log NOVEX.TXT.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "log/commands/command_table.h"
#include "log/reader/log_error.h"
#include "log/reader/log_file.h"

namespace {

using namespace novex;

// The column where the commands' summaries start in --help.
constexpr size_t summary_column = 34;

void usage(Output& out) {
    out.raw("Usage: ").raw(wrapped(usage_of("novex-log", program_syntax()), 7, 7));
    out.raw(
        "       COMMAND [ARGUMENTS]\n"
        "Reads the message log (NOVEX.TXT in the current folder, any letter case, unless\n"
        "--log names another) and never changes a record. --origin gives the place of\n"
        "origin for this run instead of the station settings.\n\nCommands:\n");
    for (const CommandEntry& c : log_commands()) {
        const std::string line = "  " + usage_of(c.name, c.syntax);
        const size_t column = std::max(summary_column, line.size() + 2);
        if (column + c.summary.size() <= 80) {
            out.raw(line).raw(std::string(column - line.size(), ' '));
            out.raw(c.summary).raw("\n");
            continue;
        }
        // A usage too long for its column has lines of its own; the summary follows them.
        out.raw("  ").raw(wrapped(line.substr(2), 2, 6));
        out.raw(std::string(summary_column, ' '));
        out.raw(wrapped(c.summary, summary_column, summary_column));
    }
    out.raw(
        "\nSEL is a position (#3; #-1 or -1 for the last) or a message number (the latest\n"
        "record with it). Exit status: 0 found or whole, 1 nothing found or not whole,\n"
        "2 an error (on standard error). --version shows the version. See novex-log(1).\n");
}

void command_usage(Output& out, const CommandEntry& command) {
    const std::string start = "Usage: novex-log [--log FILE] ";
    out.raw(start).raw(wrapped(usage_of(command.name, command.syntax), start.size(), 6));
    out.raw("  ").raw(command.summary).raw("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    Output out(charset_from_locale());
    // On a terminal every line fits its width, as list's columns do.
    out.fold_to_terminal();
    try {
        size_t k = 0;
        const ParsedArguments program = parse_arguments({}, program_syntax(), args, &k);
        if (program.help) {
            usage(out);
            out.flush();
            return 0;
        }
        if (program.has("version")) {
            out.raw("novex-log " NOVEX_VERSION "\n");
            out.flush();
            return 0;
        }
        if (k == args.size()) throw LogError("give a command (novex-log --help lists them)");
        for (const CommandEntry& command : log_commands()) {
            if (command.name != args[k]) continue;
            const std::span<const std::string> rest(args.begin() + static_cast<long>(k) + 1,
                                                    args.end());
            const ParsedArguments parsed = parse_arguments(command.name, command.syntax, rest);
            if (parsed.help) {
                command_usage(out, command);
                out.flush();
                return 0;
            }
            // recover and import create a missing log, as the editor would.
            const bool creating = command.run == recover_command || command.run == import_command;
            CommandContext context{
                command.reads_log ? find_log(program.value("log"), creating) : std::string(), out,
                program.value("origin")};
            const int status = command.run(context, parsed);
            out.flush();
            return status;
        }
        throw LogError("no command '" + args[k] + "' (novex-log --help lists them)");
    } catch (const LogError& e) {
        try {
            out.flush();
        } catch (const LogError&) {
        }
        std::fputs(fold_for(2, std::string("novex-log: ") + e.what() + "\n").c_str(), stderr);
        return e.status;
    }
}
