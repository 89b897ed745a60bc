// flmsg: one record as flmsg's radiogram file, to -o FILE or standard output; with --all -d DIR,
// every whole record as a file of DIR named by its message number, and by its station of origin
// too where stations of origin share the number (101-W1AW.m2s), so that no file is written over
// another. A file that was there before is replaced only with --force. A record that flmsg would
// send otherwise than logged, or that check queries, is refused unless --as-is. Every file is
// made ready before the first is written, and each is written whole or not at all. A missing DIR
// is made, with the folders above it, as flmsg makes its own.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/commands/whole_file.h"
#include "log/forms/flmsg_file.h"
#include "log/forms/radiogram.h"
#include "log/reader/log_error.h"
#include "log/reader/log_walk.h"
#include "log/reader/selector.h"

namespace novex {

namespace {

// The folder of --all -d, made where it is missing; an error names it.
void make_folder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error && !std::filesystem::is_directory(folder, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error) throw LogError("flmsg: cannot make the folder " + folder + ": " + error.message());
}

}  // namespace

int flmsg_command(CommandContext& context, Arguments args) {
    const std::optional<std::string> output = args.value("output"), folder = args.value("folder");
    const bool all = args.has("all"), as_is = args.has("as-is"), force = args.has("force");
    const StationSettings settings = station_settings(context);
    Output& out = context.out;
    // The file for one record, or the refusal of it.
    const auto file_of = [&](const LogRecord& record, size_t position, uint64_t offset,
                             std::string_view bytes) {
        const StationSettings own = record_settings(context, settings, record, offset, bytes);
        std::string file = flmsg_radiogram(record, own, position);
        require_place_of_origin(record, own, position);
        if (const std::string why = flmsg_changes(record); !why.empty() && !as_is)
            throw LogError("record #" + std::to_string(position) +
                           " not handed to flmsg as logged: " + why +
                           "; --as-is hands it over as it is");
        note_missing_settings(record, own);
        return file;
    };
    if (!all) {
        if (folder) unexpected_argument("flmsg", args.given("folder"));
        if (force) unexpected_argument("flmsg", args.given("force"));
        const SelectedRecord chosen =
            select_record(context.log_path, selector_argument("flmsg", args), PositionNeeded::Yes,
                          settings.station.value);
        const std::string file =
            file_of(chosen.record, chosen.position, chosen.offset, chosen.bytes);
        if (!output) {
            out.keep_lines();
            out.raw(file);
            return 0;
        }
        write_file_atomically(*output, file);
        out.raw("record #").number(chosen.position).raw(" written for flmsg as ").raw(*output);
        out.raw("\n");
        return 0;
    }
    if (!args.first().empty()) unexpected_argument("flmsg", args.first());
    if (output) unexpected_argument("flmsg", args.given("output"));
    if (!folder) throw LogError("flmsg: --all needs -d FOLDER");
    struct Ready {
        size_t position;
        std::string name, station, path, file;
    };
    std::vector<Ready> ready;
    scan_log(context.log_path, [&](const LogStretch& s, size_t position) {
        if (s.kind != LogStretch::Kind::Record) return;
        ready.push_back({position, flmsg_file_name(s.record, position),
                         station_of_origin(s.record, settings.station.value), "",
                         file_of(s.record, position, s.offset, s.bytes)});
    });
    // A name that several records would take: each named by its station of origin as well, and
    // by its position where one station of origin used the number more than once.
    std::map<std::string, size_t> by_name, by_station;
    for (const Ready& r : ready) {
        ++by_name[r.name];
        ++by_station[r.name + "/" + r.station];
    }
    for (Ready& r : ready) {
        std::string name = r.name;
        if (by_name[r.name] > 1) {
            std::string part;
            for (char c : r.station)
                part += (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
            if (part.empty() || by_station[r.name + "/" + r.station] > 1) {
                // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "-" + a temporary.
                if (!part.empty()) part += '-';
                part += std::to_string(r.position);
            }
            name = r.name.substr(0, r.name.size() - 4) + "-" + part + ".m2s";
        }
        r.path = *folder + "/" + name;
        struct stat st {};
        if (!force && ::lstat(r.path.c_str(), &st) == 0)
            throw LogError("flmsg: " + r.path +
                           " is there already; --force replaces it (no file written)");
    }
    if (!ready.empty()) make_folder(*folder);
    for (const Ready& r : ready) {
        write_file_atomically(r.path, r.file);
        out.raw("record #").number(r.position).raw(" written for flmsg as ").raw(r.path).raw("\n");
    }
    if (ready.empty()) out.raw("the log holds no records; no file written\n");
    return ready.empty() ? 1 : 0;
}

}  // namespace novex
