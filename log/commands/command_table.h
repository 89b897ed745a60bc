// novex-log's commands and their table. Each command takes the arguments after its name, writes
// its answer to the output and returns the exit status (0, or 1 when nothing was found or the log
// is not whole). A failure (a log that cannot be read, a bad argument, no such record) throws
// LogError, which the program reports on standard error with the error's status.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "log/forms/station_settings.h"
#include "log/reader/output.h"
#include "record/record_parser.h"

namespace novex {

struct CommandContext {
    std::string log_path;
    Output& out;
    std::optional<std::string> origin;  // --origin
};

using Arguments = std::span<const std::string>;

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

struct CommandEntry {
    std::string_view name;
    int (*run)(CommandContext&, Arguments);
    std::string_view usage;
    std::string_view summary;
    bool reads_log = true;  // whether the log must be there before the command runs
};
std::span<const CommandEntry> log_commands();

// Returns the station settings in force for this run; throws LogError for a bad station file.
StationSettings station_settings(const CommandContext& context);
// Says on standard error, once a run each, what the settings lack for the record's preamble.
void note_missing_settings(const LogRecord& record, const StationSettings& settings);

}  // namespace novex
