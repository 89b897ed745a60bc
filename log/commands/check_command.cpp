// check: one record's check by the ARRL's rules, and every query a relay would raise about its
// text; the status is 1 when there is any.
#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/reader/selector.h"
#include "record/arrl_check.h"

namespace novex {

int check_command(CommandContext& context, Arguments args) {
    const SelectedRecord chosen =
        select_record(context.log_path, selector_argument("check", args), PositionNeeded::No);
    const std::span<const Text> text = message_text(chosen.record);
    context.out.raw(check_text(text_check(text))).raw("\n");
    const std::vector<std::string> warnings = text_warnings(text);
    for (const std::string& warning : warnings) context.out.text(warning).raw("\n");
    return warnings.empty() ? 0 : 1;
}

}  // namespace novex
