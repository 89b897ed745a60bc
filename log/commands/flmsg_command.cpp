// flmsg: one record as flmsg's radiogram file, to -o FILE or standard output; with --all -d DIR,
// every whole record as a file of DIR named by its message number (a later record with the same
// number replaces the file, as it replaces the copy). Every file is made ready before the first
// is written, and each is written whole or not at all. A missing DIR is made, with the folders
// above it, as flmsg makes its own.
#include <filesystem>
#include <system_error>
#include <vector>

#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/commands/whole_file.h"
#include "log/forms/flmsg_file.h"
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
    const bool all = args.has("all");
    const StationSettings settings = station_settings(context);
    Output& out = context.out;
    if (!all) {
        if (folder) unexpected_argument("flmsg", args.given("folder"));
        const SelectedRecord chosen =
            select_record(context.log_path, selector_argument("flmsg", args));
        const std::string file = flmsg_radiogram(chosen.record, settings, chosen.position);
        note_missing_settings(chosen.record, settings);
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
        std::string path, file;
    };
    std::vector<Ready> ready;
    scan_log(context.log_path, [&](const LogStretch& s, size_t position) {
        if (s.kind != LogStretch::Kind::Record) return;
        const std::string path = *folder + "/" + flmsg_file_name(s.record, position);
        ready.push_back({position, path, flmsg_radiogram(s.record, settings, position)});
        note_missing_settings(s.record, settings);
    });
    if (!ready.empty()) make_folder(*folder);
    for (const Ready& r : ready) {
        write_file_atomically(r.path, r.file);
        out.raw("record #").number(r.position).raw(" written for flmsg as ").raw(r.path).raw("\n");
    }
    if (ready.empty()) out.raw("the log holds no records; no file written\n");
    return ready.empty() ? 1 : 0;
}

}  // namespace novex
