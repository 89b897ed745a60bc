// novex-log: find, check, export, print and recover the messages in the log NOVEX.TXT.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "log/commands/command_table.h"
#include "log/reader/log_error.h"
#include "log/reader/log_file.h"

namespace {

using namespace novex;

void usage(Output& out) {
    out.raw(
        "Usage: novex-log [--log FILE] [--origin PLACE] COMMAND [ARGUMENTS]\n"
        "Reads the message log (NOVEX.TXT in the current folder, any letter case, unless\n"
        "--log names another) and never changes a record. --origin gives the place of\n"
        "origin for this run instead of the station settings.\n\nCommands:\n");
    for (const CommandEntry& c : log_commands()) {
        std::string line = "  " + std::string(c.usage);
        line.resize(std::max<size_t>(line.size() + 2, 34), ' ');
        out.raw(line).raw(c.summary).raw("\n");
    }
    out.raw(
        "\nSEL is a position (#3; #-1 or -1 for the last) or a message number (the latest\n"
        "record with it). Exit status: 0 found or whole, 1 nothing found or not whole,\n"
        "2 an error (on standard error). --version shows the version. See novex-log(1).\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    Output out(charset_from_locale());
    try {
        std::optional<std::string> log, origin;
        size_t k = 0;
        for (; k < args.size(); ++k) {
            if (args[k] == "--help" || args[k] == "-h") {
                usage(out);
                out.flush();
                return 0;
            }
            if (args[k] == "--version") {
                out.raw("novex-log " NOVEX_VERSION "\n");
                out.flush();
                return 0;
            }
            if (args[k] == "--log") {
                if (k + 1 == args.size()) throw LogError("--log needs a file name");
                log = args[++k];
            } else if (args[k].starts_with("--log=")) {
                log = args[k].substr(6);
            } else if (args[k] == "--origin") {
                if (k + 1 == args.size()) throw LogError("--origin needs a place of origin");
                origin = args[++k];
            } else if (args[k].starts_with("--origin=")) {
                origin = args[k].substr(9);
            } else {
                break;
            }
        }
        if (k == args.size()) throw LogError("give a command (novex-log --help lists them)");
        for (const CommandEntry& command : log_commands()) {
            if (command.name != args[k]) continue;
            const std::vector<std::string> rest(args.begin() + static_cast<long>(k) + 1,
                                                args.end());
            for (const std::string& arg : rest) {
                if (arg == "--help") {
                    out.raw("Usage: novex-log [--log FILE] ").raw(command.usage).raw("\n  ");
                    out.raw(command.summary).raw("\n");
                    out.flush();
                    return 0;
                }
            }
            // recover creates a missing log, as the editor would.
            const bool creating = command.run == recover_command;
            CommandContext context{command.reads_log ? find_log(log, creating) : std::string(), out,
                                   origin};
            const int status = command.run(context, rest);
            out.flush();
            return status;
        }
        throw LogError("no command '" + args[k] + "' (novex-log --help lists them)");
    } catch (const LogError& e) {
        try {
            out.flush();
        } catch (const LogError&) {
        }
        std::fprintf(stderr, "novex-log: %s\n", e.what());
        return e.status;
    }
}
