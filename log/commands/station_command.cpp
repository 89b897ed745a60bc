// station: the station settings in force and where each comes from.
#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"

namespace novex {

namespace {

void show(Output& out, std::string_view key, const StationSetting& setting,
          std::string_view unset) {
    out.raw(key).raw(" = ");
    if (setting.source.empty()) {
        out.raw("(not set: ").raw(unset).raw(")\n");
        return;
    }
    out.text(setting.value).raw("  (").raw(setting.source).raw(")\n");
}

}  // namespace

int station_command(CommandContext& context, Arguments) {
    const StationSettings settings = station_settings(context);
    Output& out = context.out;
    out.raw("station settings: ");
    if (settings.path.empty())
        out.raw("none (neither XDG_CONFIG_HOME nor HOME is set)\n");
    else
        out.raw(settings.path).raw(settings.file_read ? "\n" : " (no such file)\n");
    show(out, "origin", settings.origin, "the preamble has no place of origin");
    show(out, "station", settings.station, "a record without ORIGIN CALL has no station of origin");
    return 0;
}

}  // namespace novex
