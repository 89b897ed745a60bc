// radiogram: one record laid out as a radiogram.
#include "log/commands.h"
#include "log/radiogram.h"
#include "log/selector.h"

namespace novex {

int radiogram_command(CommandContext& context, Arguments args) {
    const StationSettings settings = station_settings(context);
    const SelectedRecord chosen =
        select_record(context.log_path, selector_argument("radiogram", args));
    note_missing_settings(chosen.record, settings);
    for (const std::string& line : radiogram_lines(chosen.record, settings))
        context.out.text(line).raw("\n");
    return 0;
}

}  // namespace novex
