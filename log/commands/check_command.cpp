// check: one record's check by the ARRL's rules, every query a relay would raise about its text
// and its preamble, and the text as it should be sent with the check it would have; the status
// is 1 when there is any query.
#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/forms/preamble_rules.h"
#include "log/forms/radiogram.h"
#include "log/reader/selector.h"
#include "record/arrl_check.h"
#include "record/text_advice.h"

namespace novex {

int check_command(CommandContext& context, Arguments args) {
    const StationSettings settings = station_settings(context);
    const SelectedRecord chosen = select_record(context.log_path, selector_argument("check", args),
                                                PositionNeeded::No, settings.station.value);
    const std::span<const Text> text = message_text(chosen.record);
    Output& out = context.out;
    out.raw(check_text(text_check(text))).raw("\n");
    const TextAdvice advice = text_advice(text_groups(text));
    for (const std::string& query : advice.queries) out.text(query).raw("\n");
    if (advice.rewritten) {
        std::string sent;
        for (const std::string& group : advice.sent) sent += (sent.empty() ? "" : " ") + group;
        out.raw("as it should be sent (check ")
            .raw(check_text(text_check(std::vector<Text>{sent})))
            .raw("): ")
            .text(sent)
            .raw("\n");
    }
    const StationSettings own =
        record_settings(context, settings, chosen.record, chosen.offset, chosen.bytes);
    const RadiogramPreamble p = radiogram_preamble(chosen.record, own);
    const MessageForm& f = chosen.record.form();
    const std::vector<std::string> preamble = preamble_queries(
        {p.number, radiogram_field(f.priority), radiogram_field(f.handling), p.station, p.place,
         radiogram_field(f.utc_time), radiogram_field(f.date)});
    for (const std::string& query : preamble) {
        out.text(query);
        if (query == "the preamble has no place of origin" && relayed(chosen.record, own))
            out.raw(": the message was relayed from ").text(radiogram_field(f.origin_call));
        out.raw("\n");
    }
    return advice.queries.empty() && preamble.empty() ? 0 : 1;
}

}  // namespace novex
