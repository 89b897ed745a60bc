// The table of commands, for the dispatch and --help.
#include "log/commands/command_table.h"

#include <cstdio>
#include <set>
#include <string>

#include "log/forms/radiogram.h"

namespace novex {

namespace {

constexpr CommandEntry commands[] = {
    {"list", list_command, "list [--json | --csv | --csv-raw]",
     "one line per record, or every field"},
    {"show", show_command, "show [--raw] SEL", "one record as stored"},
    {"search", search_command, "search [--field NAME] WORD...",
     "the records in which every word appears"},
    {"radiogram", radiogram_command, "radiogram SEL", "one record laid out as a radiogram"},
    {"check", check_command, "check SEL", "the check and what a relay would query"},
    {"station", station_command, "station", "the station settings in force", false},
    {"form", form_command, "form SEL [-o FILE.pdf]", "one record as a radiogram form (PDF)"},
    {"flmsg", flmsg_command, "flmsg SEL [-o FILE] | flmsg --all -d FOLDER",
     "records as flmsg radiogram files (.m2s)"},
    {"print", print_command, "print [--form] SEL", "one record to the printer"},
    {"winlink", winlink_command, "winlink SEL --to ADDRESS...",
     "into pat's outbox as a Winlink message (see novex-log(1))"},
    {"handled", handled_command,
     "handled SEL --received-from CALL | --sent-to CALL | --delivered-to NAME",
     "who a message came from, went to, was delivered to"},
    {"verify", verify_command, "verify [--copies]", "every stretch that is not a whole record"},
    {"stats", stats_command, "stats [--month YYYY-MM]", "messages per month and per priority"},
    {"rescued", rescued_command, "rescued", "the messages kept in the rescue file", false},
    {"recover", recover_command, "recover", "the rescued messages moved into the log"},
};

}  // namespace

std::span<const CommandEntry> log_commands() {
    return commands;
}

StationSettings station_settings(const CommandContext& context) {
    return load_station_settings(context.origin);
}

void note_missing_settings(const LogRecord& record, const StationSettings& settings) {
    static std::set<std::string> said;
    for (const std::string& note : missing_settings(record, settings)) {
        if (said.insert(note).second) std::fprintf(stderr, "novex-log: %s\n", note.c_str());
    }
}

}  // namespace novex
