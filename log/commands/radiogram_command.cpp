// radiogram: one record laid out as a radiogram; with --delivery, each ARL numbered radiogram of
// its text spelled out after it, as the delivering station reads it to the addressee.
#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/forms/radiogram.h"
#include "log/reader/selector.h"
#include "record/arl_texts.h"

namespace novex {

int radiogram_command(CommandContext& context, Arguments args) {
    const StationSettings settings = station_settings(context);
    const SelectedRecord chosen =
        select_record(context.log_path, selector_argument("radiogram", args), PositionNeeded::No,
                      settings.station.value);
    const StationSettings own =
        record_settings(context, settings, chosen.record, chosen.offset, chosen.bytes);
    note_missing_settings(chosen.record, own);
    for (const std::string& line : radiogram_lines(chosen.record, own))
        context.out.text(line).raw("\n");
    if (args.has("delivery")) {
        const std::vector<std::string> groups = radiogram_groups(chosen.record);
        const std::vector<std::string_view> views(groups.begin(), groups.end());
        for (const std::string& meaning : arl_meanings(views)) context.out.text(meaning).raw("\n");
    }
    return 0;
}

}  // namespace novex
