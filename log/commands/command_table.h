// novex-log's commands and their table. Each command declares what it takes on its command line
// (command_options.h); the program reads the arguments after the command's name by that and
// hands them over read. A command writes its answer to the output and returns the exit status (0,
// or 1 when nothing was found or the log is not whole). A failure (a log that cannot be read, a
// bad argument, no such record) throws LogError, which the program reports on standard error with
// the error's status.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "log/commands/command_options.h"
#include "log/forms/station_settings.h"
#include "log/reader/output.h"
#include "record/record_parser.h"

namespace novex {

struct CommandContext {
    std::string log_path;
    Output& out;
    std::optional<std::string> origin;  // --origin
};

using Arguments = const ParsedArguments&;

int list_command(CommandContext& context, Arguments args);
int show_command(CommandContext& context, Arguments args);
int search_command(CommandContext& context, Arguments args);
int radiogram_command(CommandContext& context, Arguments args);
int check_command(CommandContext& context, Arguments args);
int station_command(CommandContext& context, Arguments args);
int form_command(CommandContext& context, Arguments args);
int flmsg_command(CommandContext& context, Arguments args);
int print_command(CommandContext& context, Arguments args);
int verify_command(CommandContext& context, Arguments args);
int stats_command(CommandContext& context, Arguments args);
int rescued_command(CommandContext& context, Arguments args);
int recover_command(CommandContext& context, Arguments args);
int winlink_command(CommandContext& context, Arguments args);
int handled_command(CommandContext& context, Arguments args);
int import_command(CommandContext& context, Arguments args);
int report_command(CommandContext& context, Arguments args);
int service_command(CommandContext& context, Arguments args);

struct CommandEntry {
    std::string_view name;
    int (*run)(CommandContext&, Arguments);
    CommandSyntax syntax;
    std::string_view summary;
    bool reads_log = true;  // whether the log must be there before the command runs
};
std::span<const CommandEntry> log_commands();

// Returns the syntax of the program's own options, before the command: --log, --origin,
// --help, --version.
const CommandSyntax& program_syntax();

// The message for a command that needs a SEL and was given none.
inline constexpr std::string_view no_selector =
    "no record named; give #N (the Nth), -N or '#-N' (the Nth from the end; the shell takes an "
    "unquoted #-N for a comment) or a message number";

// Returns the station settings in force for this run; throws LogError for a bad station file.
StationSettings station_settings(const CommandContext& context);
// Returns the settings for one record's preamble (settings_for_record): for relayed traffic the
// place of origin as the station received it, from the handling record beside the log, found by
// where the record starts (`offset`) and its bytes as stored.
StationSettings record_settings(const CommandContext& context, const StationSettings& settings,
                                const LogRecord& record, uint64_t offset, std::string_view bytes);
// Says on standard error, once a run each, what the settings lack for the record's preamble.
void note_missing_settings(const LogRecord& record, const StationSettings& settings);

}  // namespace novex
