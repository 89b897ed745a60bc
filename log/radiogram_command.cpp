// radiogram: one record laid out as a radiogram.
#include "log/commands.h"
#include "log/radiogram.h"
#include "log/selector.h"

namespace novex {

int radiogram_command(CommandContext& context, Arguments args) {
    if (args.size() != 1 || args[0].empty())
        bad_argument("radiogram",
                     args.empty() ? "(a record: #N, #-N or a message number)" : args.back());
    const SelectedRecord chosen = select_record(context.log_path, args[0]);
    for (const std::string& line : radiogram_lines(chosen.record)) context.out.text(line).raw("\n");
    return 0;
}

}  // namespace novex
