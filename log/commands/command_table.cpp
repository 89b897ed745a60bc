// The table of commands, for the dispatch and --help.
#include "log/commands/command_table.h"

#include <cstdio>
#include <set>
#include <string>

#include "log/forms/radiogram.h"
#include "log/reader/handling_record.h"

namespace novex {

namespace {

using P = Positionals;

constexpr OptionSpec list_options[] = {
    {.name = "json", .group = 1}, {.name = "csv", .group = 1}, {.name = "csv-raw", .group = 1}};
constexpr OptionSpec show_options[] = {{.name = "raw"}};
constexpr OptionSpec search_options[] = {
    {.name = "field", .value = "NAME", .needs = "a field name"}};
constexpr OptionSpec form_options[] = {
    {.name = "output", .letter = 'o', .value = "FILE.pdf", .needs = "a file name"}};
constexpr OptionSpec flmsg_options[] = {
    {.name = "all"},
    {.name = "as-is"},
    {.name = "force"},
    {.name = "folder", .letter = 'd', .value = "FOLDER", .needs = "a folder"},
    {.name = "output", .letter = 'o', .value = "FILE", .needs = "a file name"}};
constexpr OptionSpec print_options[] = {{.name = "form"}};
constexpr OptionSpec radiogram_options[] = {{.name = "delivery"}};
constexpr OptionSpec winlink_options[] = {
    {.name = "all"},
    {.name = "since", .value = "YYYY-MM-DD", .needs = "a date (YYYY-MM-DD)"},
    {.name = "to",
     .value = "ADDRESS",
     .needs = "an address",
     .words = true,
     .repeats = true,
     .required = true},
    {.name = "cc", .value = "ADDRESS", .needs = "an address", .words = true, .repeats = true},
    {.name = "subject", .value = "TEXT", .needs = "a subject"},
    {.name = "mycall", .value = "CALL", .needs = "a call sign"},
    {.name = "again"}};
constexpr OptionSpec handled_options[] = {
    {.name = "received-from", .value = "CALL", .needs = "a value"},
    {.name = "sent-to", .value = "CALL", .needs = "a value"},
    {.name = "delivered-to", .value = "NAME", .needs = "a value"},
    {.name = "net", .value = "NAME", .needs = "a value"},
    {.name = "by", .value = "HOW", .needs = "a value"},
    {.name = "at", .value = "TIME", .needs = "a value"},
    {.name = "origin", .value = "PLACE", .needs = "a value"},
    {.name = "check", .value = "CHECK", .needs = "a value"}};
constexpr OptionSpec import_options[] = {
    {.name = "winlink"},
    {.name = "mailbox", .value = "DIR", .needs = "a folder"},
    {.name = "received-from", .value = "CALL", .needs = "a call sign"},
    {.name = "net", .value = "NAME", .needs = "a net or mode"},
    {.name = "again"},
    {.name = "dry-run"}};
constexpr OptionSpec report_options[] = {
    {.name = "month", .value = "YYYY-MM", .needs = "a month (YYYY-MM)"}, {.name = "json"}};
constexpr OptionSpec service_options[] = {
    {.name = "undeliverable", .value = "REASON", .needs = "the reason", .group = 1},
    {.name = "delivered", .group = 1}};
constexpr OptionSpec verify_options[] = {{.name = "copies"}};
constexpr OptionSpec stats_options[] = {
    {.name = "month", .value = "YYYY-MM", .needs = "a month (YYYY-MM)"}};

constexpr CommandSyntax one_selector{{}, "SEL", P::One, no_selector};

constexpr CommandEntry commands[] = {
    {"list", list_command, {list_options}, "one line per record, or every field"},
    {"show", show_command, {show_options, "SEL", P::One, no_selector}, "one record as stored"},
    {"search",
     search_command,
     {search_options, "WORD", P::Many, "give at least one word (novex-log --help)"},
     "the records in which every word appears"},
    {"radiogram",
     radiogram_command,
     {radiogram_options, "SEL", P::One, no_selector},
     "one record laid out as a radiogram"},
    {"check", check_command, one_selector, "the check and what a relay would query"},
    {"station", station_command, {}, "the station settings in force", false},
    {"form",
     form_command,
     {form_options, "SEL", P::One, no_selector},
     "one record as a radiogram form (PDF)"},
    {"flmsg",
     flmsg_command,
     {flmsg_options, "SEL", P::Optional},
     "records as flmsg radiogram files (.m2s)"},
    {"print",
     print_command,
     {print_options, "SEL", P::One, no_selector},
     "one record to the printer"},
    {"winlink",
     winlink_command,
     {winlink_options, "SEL|SEL..SEL", P::Optional},
     "into pat's outbox as a Winlink message"},
    {"handled",
     handled_command,
     {handled_options, "SEL", P::One, no_selector},
     "an entry of the handling record for a message"},
    {"import",
     import_command,
     {import_options, "FILE", P::Any},
     "received radiograms (.m2s, text, pat's inbox) into the log"},
    {"service",
     service_command,
     {service_options, "SEL", P::One, no_selector},
     "a service message to the station of origin (ARL SIXTY SEVEN, HXC's report)"},
    {"verify", verify_command, {verify_options}, "every stretch that is not a whole record"},
    {"stats", stats_command, {stats_options}, "messages per month and per priority"},
    {"report",
     report_command,
     {report_options},
     "the month's station activity report (originated, received, sent, delivered)"},
    {"rescued", rescued_command, {}, "the messages kept in the rescue file", false},
    {"recover", recover_command, {}, "the rescued messages moved into the log"},
};

constexpr OptionSpec program_options[] = {
    {.name = "log", .value = "FILE", .needs = "a file name"},
    {.name = "origin", .value = "PLACE", .needs = "a place of origin"},
    {.name = "help", .letter = 'h'},
    {.name = "version"}};

}  // namespace

const CommandSyntax& program_syntax() {
    static constexpr CommandSyntax syntax{program_options};
    return syntax;
}

std::span<const CommandEntry> log_commands() {
    return commands;
}

StationSettings station_settings(const CommandContext& context) {
    return load_station_settings(context.origin);
}

StationSettings record_settings(const CommandContext& context, const StationSettings& settings,
                                const LogRecord& record, uint64_t offset, std::string_view bytes) {
    if (!relayed(record, settings)) return settings;
    const RecordHandling handling = handling_of(read_handling(context.log_path), offset, bytes);
    return settings_for_record(record, settings, handling.place_of_origin);
}

void note_missing_settings(const LogRecord& record, const StationSettings& settings) {
    static std::set<std::string> said;
    for (const std::string& note : missing_settings(record, settings)) {
        if (said.insert(note).second)
            std::fputs(fold_for(2, "novex-log: " + note + "\n").c_str(), stderr);
    }
}

}  // namespace novex
