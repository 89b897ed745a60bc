// The table of commands (for the dispatch and --help), and the log walk they share.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "log/commands.h"
#include "log/log_error.h"
#include "log/log_file.h"
#include "log/parallel_scan.h"
#include "log/radiogram.h"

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
    {"verify", verify_command, "verify [--copies]", "every stretch that is not a whole record"},
    {"stats", stats_command, "stats [--month YYYY-MM]", "messages per month and per priority"},
    {"rescued", rescued_command, "rescued", "the messages kept in the rescue file", false},
    {"recover", recover_command, "recover", "the rescued messages moved into the log"},
};

}  // namespace

std::span<const CommandEntry> log_commands() {
    return commands;
}

void scan_log(const std::string& path,
              const std::function<void(const LogStretch&, size_t position)>& each) {
    scan_log(open_log_for_reading(path), path, each);
}

void scan_log(FileDescriptor fd, const std::string& path,
              const std::function<void(const LogStretch&, size_t position)>& each) {
    scan_log_rendered(
        std::move(fd), path, nullptr,
        [&](const LogStretch& s, size_t position, std::string_view) { each(s, position); });
}

void scan_log_rendered(FileDescriptor fd, const std::string& path, const StretchRenderer* renderer,
                       const std::function<void(const LogStretch&, size_t position,
                                                std::string_view rendered)>& each) {
    size_t position = 0;
    const int error = scan_stretches(
        fd.get(),
        [&](const LogStretch& stretch, std::string_view rendered) {
            const bool record = stretch.kind == LogStretch::Kind::Record;
            if (record) ++position;
            each(stretch, record ? position : 0, rendered);
        },
        {}, renderer);
    if (error != 0) throw LogError("cannot read the log " + path + ": " + std::strerror(error));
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

const std::string& selector_argument(std::string_view command, Arguments args) {
    if (args.empty() || args[0].empty()) missing_selector(command);
    if (args.size() != 1) bad_argument(command, args.back());
    return args[0];
}

void missing_selector(std::string_view command) {
    throw LogError(std::string(command) +
                   ": no record named; give #N (the Nth), -N or '#-N' (the Nth from the end; "
                   "the shell takes an unquoted #-N for a comment) or a message number");
}

void bad_argument(std::string_view command, std::string_view argument) {
    throw LogError(std::string(command) + ": unexpected argument '" + std::string(argument) +
                   "' (novex-log --help)");
}

}  // namespace novex
