// radiogram: one record laid out as a radiogram.
#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/forms/radiogram.h"
#include "log/reader/selector.h"

namespace novex {

int radiogram_command(CommandContext& context, Arguments args) {
    const StationSettings settings = station_settings(context);
    const SelectedRecord chosen =
        select_record(context.log_path, selector_argument("radiogram", args), PositionNeeded::No);
    note_missing_settings(chosen.record, settings);
    for (const std::string& line : radiogram_lines(chosen.record, settings))
        context.out.text(line).raw("\n");
    return 0;
}

}  // namespace novex
