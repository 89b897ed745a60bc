// form: one record as the radiogram form, a PDF, to -o FILE or to standard output when that is
// not a terminal.
#include "log/commands/form_command.h"

#include <unistd.h>

#include "log/commands/command_arguments.h"
#include "log/commands/whole_file.h"
#include "log/forms/radiogram.h"
#include "log/forms/radiogram_form.h"
#include "log/reader/handling_record.h"
#include "log/reader/log_error.h"
#include "log/reader/selector.h"

namespace novex {

std::string form_of_record(const CommandContext& context, const std::string& sel,
                           size_t* position) {
    const StationSettings settings = station_settings(context);
    SelectedRecord chosen =
        select_record(context.log_path, sel, PositionNeeded::No, settings.station.value);
    // A record picked from the end is counted from the start only where its position is said.
    const auto counted = [&] {
        if (chosen.position == 0)
            chosen.position = position_of_record(context.log_path, chosen.offset);
        return chosen.position;
    };
    try {
        require_sendable(chosen.record, chosen.position);
    } catch (const LogError&) {
        require_sendable(chosen.record, counted());
        throw;
    }
    const StationSettings own =
        record_settings(context, settings, chosen.record, chosen.offset, chosen.bytes);
    try {
        require_place_of_origin(chosen.record, own, chosen.position);
    } catch (const LogError&) {
        require_place_of_origin(chosen.record, own, counted());
        throw;
    }
    note_missing_settings(chosen.record, own);
    if (position) *position = counted();
    const RecordHandling handling =
        handling_of(read_handling(context.log_path), chosen.offset, chosen.bytes);
    return radiogram_form_pdf(chosen.record, own, form_handling(handling, settings));
}

int form_command(CommandContext& context, Arguments args) {
    const std::optional<std::string> output = args.value("output");
    const std::string sel = selector_argument("form", args);
    if (!output && ::isatty(1))
        throw LogError("form: a PDF is not for the terminal; give -o FILE.pdf or redirect it");
    size_t position = 0;
    const std::string pdf = form_of_record(context, sel, output ? &position : nullptr);
    if (!output) {
        context.out.raw(pdf);
        return 0;
    }
    write_file_atomically(*output, pdf);
    context.out.raw("record #").number(position).raw(" drawn as a radiogram form in ");
    context.out.raw(*output).raw("\n");
    return 0;
}

}  // namespace novex
