// novex-log's commands. Each takes the arguments after its name, writes its answer to the
// output and returns the exit status (0, or 1 when nothing was found or the log is not whole);
// a failure (a log that cannot be read, a bad argument, no such record) throws LogError, which
// the program reports on standard error with the error's status.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "log/log_file.h"
#include "log/log_scanner.h"
#include "log/output.h"
#include "log/parallel_scan.h"
#include "log/station_settings.h"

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

struct CommandEntry {
    std::string_view name;
    int (*run)(CommandContext&, Arguments);
    std::string_view usage;
    std::string_view summary;
    bool reads_log = true;  // whether the log must be there before the command runs
};
std::span<const CommandEntry> log_commands();

// Every stretch of the log at `path` in order; records are numbered from 1 (`position`, 0 for
// the other stretches). Throws LogError when the log cannot be read.
void scan_log(const std::string& path,
              const std::function<void(const LogStretch&, size_t position)>& each);
// The same on the log already opened (open_log_for_reading), so that a command can fail on a
// log it cannot open before it writes anything.
void scan_log(FileDescriptor fd, const std::string& path,
              const std::function<void(const LogStretch&, size_t position)>& each);
// The same with the renderer's work for each stretch done on the threads that read the log
// (parallel_scan.h), its text handed to `each` with the stretch.
void scan_log_rendered(
    FileDescriptor fd, const std::string& path, const StretchRenderer* renderer,
    const std::function<void(const LogStretch&, size_t position, std::string_view rendered)>& each);

// The widths of the list's addressee and sender columns and the mark of a text cut short: the
// whole columns (lines of 101 characters) by default.
struct ListLayout {
    size_t to = 22;
    size_t from = 20;
    std::string_view cut = "~";
    size_t gap = 0;  // blanks kept at the end of the two columns, after a cut text too
};
// The layout for the output: on a terminal, the two columns narrowed to fit its width, a cut
// shown with an ellipsis (UTF-8) and followed by a blank; anywhere else the whole columns.
ListLayout list_layout(const Output& out);

// The station settings in force for this run (throws LogError for a bad station file).
StationSettings station_settings(const CommandContext& context);
// Says on standard error, once a run each, what the settings lack for the record's preamble.
void note_missing_settings(const LogRecord& record, const StationSettings& settings);

// The radiogram form (a PDF) of the record SEL names, and its position; throws LogError for a
// record that cannot go out as a radiogram.
std::string form_of_record(const CommandContext& context, const std::string& sel, size_t& position);

// The list's line for one record, and the line of headings above it.
void write_list_heading(Output& out, const ListLayout& layout = {});
void write_list_line(Output& out, const LogRecord& record, size_t position,
                     const ListLayout& layout = {});
// The same line in two parts: the position column, and the rest (which a renderer can write on
// the threads that read the log).
void write_list_position(Output& out, size_t position);
void write_list_rest(Output& out, const LogRecord& record, const ListLayout& layout);

// The one SEL a command takes (show, radiogram, print); throws LogError for anything else.
const std::string& selector_argument(std::string_view command, Arguments args);

// Throws LogError saying that the command needs a SEL, and its forms.
[[noreturn]] void missing_selector(std::string_view command);

// Throws LogError for an argument the command does not take.
[[noreturn]] void bad_argument(std::string_view command, std::string_view argument);

}  // namespace novex
