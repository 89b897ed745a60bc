// rescued and recover: the messages kept in the rescue file, listed and moved into the log.
#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/commands/list_line.h"
#include "log/commands/recover.h"
#include "log/reader/log_error.h"
#include "platform/files/rescue_file.h"

namespace novex {

namespace {

std::string rescue_path() {
    const std::string path = rescue_file_path();
    if (path.empty()) throw LogError("no home folder is known, so there is no rescue file");
    return path;
}

}  // namespace

int rescued_command(CommandContext& context, Arguments) {
    const std::string path = rescue_path();
    const RescuedMessages rescued = read_rescued(path);
    Output& out = context.out;
    if (rescued.records.empty() && rescued.problems.empty()) {
        out.raw("no rescued messages (").text(path).raw(")\n");
        return 0;
    }
    out.raw("in ").text(path).raw(":\n");
    const ListLayout layout = list_layout(out);
    write_list_heading(out, layout);
    for (size_t k = 0; k < rescued.records.size(); ++k)
        write_list_line(out, rescued.records[k], k + 1, layout);
    for (size_t k = 0; k < rescued.marked_at.size(); ++k) {
        if (!rescued.marked_at[k]) continue;
        out.raw("marked: #").number(k + 1).raw(" may be in the log already from byte ");
        out.number(*rescued.marked_at[k]).raw("; recover moves it only if it is not\n");
    }
    for (const std::string& problem : rescued.problems)
        out.raw("not whole: ").raw(problem).raw("\n");
    return 0;
}

int recover_command(CommandContext& context, Arguments) {
    const std::string path = rescue_path();
    const size_t moved = recover_rescued(context.log_path, path);
    context.out.number(moved).raw(moved == 1 ? " message" : " messages");
    context.out.raw(" appended to ").text(context.log_path).raw("; the rescue file is empty\n");
    return 0;
}

}  // namespace novex
