// show: one record as stored, its lines converted for the terminal, then what the handling
// record says of it; --raw gives the record's bytes alone.
#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/reader/handling_record.h"
#include "log/reader/selector.h"

namespace novex {

int show_command(CommandContext& context, Arguments args) {
    const bool raw = args.has("raw");
    const std::string sel = selector_argument("show", args);
    const SelectedRecord chosen = select_record(context.log_path, sel, PositionNeeded::No);
    if (raw) {
        context.out.keep_lines();
        context.out.raw(chosen.bytes);
        return 0;
    }
    std::string_view bytes = chosen.bytes;
    while (!bytes.empty()) {
        const size_t end = bytes.find("\r\n");
        context.out.text(bytes.substr(0, end)).raw("\n");
        bytes.remove_prefix(end + 2);
    }
    // What the station did with it, under the record, from the handling record.
    const RecordHandling handling =
        handling_of(read_handling(context.log_path), chosen.offset, chosen.bytes);
    if (!handling.entries.empty()) context.out.raw("HANDLING\n");
    for (const HandlingEntry& e : handling.entries)
        context.out.raw("  ").text(handling_description(e)).raw("\n");
    return 0;
}

}  // namespace novex
