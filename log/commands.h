// novex-log's commands. Each takes the arguments after its name, writes its answer to the
// output and returns the exit status; a failure (a log that cannot be read, a bad argument, no
// such record) throws LogError, which the program reports on standard error with status 1.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "log/log_scanner.h"
#include "log/output.h"

namespace novex {

struct CommandContext {
    std::string log_path;
    Output& out;
};

using Arguments = std::span<const std::string>;

int list_command(CommandContext& context, Arguments args);
int show_command(CommandContext& context, Arguments args);
int search_command(CommandContext& context, Arguments args);
int radiogram_command(CommandContext& context, Arguments args);
int print_command(CommandContext& context, Arguments args);
int verify_command(CommandContext& context, Arguments args);
int stats_command(CommandContext& context, Arguments args);
int rescued_command(CommandContext& context, Arguments args);
int recover_command(CommandContext& context, Arguments args);
int winlink_command(CommandContext& context, Arguments args);

struct CommandEntry {
    std::string_view name;
    int (*run)(CommandContext&, Arguments);
    std::string_view usage;
    std::string_view summary;
};
std::span<const CommandEntry> log_commands();

// Every stretch of the log at `path` in order; records are numbered from 1 (`position`, 0 for
// the other stretches). Throws LogError when the log cannot be read.
void scan_log(const std::string& path,
              const std::function<void(const LogStretch&, size_t position)>& each);

// The list's line for one record, and the line of headings above it.
void write_list_heading(Output& out);
void write_list_line(Output& out, const LogRecord& record, size_t position);

// The one SEL a command takes (show, radiogram, print); throws LogError for anything else.
const std::string& selector_argument(std::string_view command, Arguments args);

// Throws LogError for an argument the command does not take.
[[noreturn]] void bad_argument(std::string_view command, std::string_view argument);

}  // namespace novex
