// print: one record to the printer, as stored (code page 437, CR LF), through the print
// spooler as the editor's printer device sends it; with --form, its radiogram form (a PDF,
// which the spooler takes as it is) through the same spooler.
#include "console/error_codes.h"
#include "log/commands/command_arguments.h"
#include "log/commands/command_table.h"
#include "log/commands/form_command.h"
#include "log/reader/log_error.h"
#include "log/reader/selector.h"
#include "platform/files/print_spooler.h"

namespace novex {

int print_command(CommandContext& context, Arguments args) {
    const bool form = args.has("form");
    const std::string sel = selector_argument("print", args);
    size_t position = 0;
    std::string job;
    if (form) {
        job = form_of_record(context, sel, &position);
    } else {
        SelectedRecord chosen = select_record(context.log_path, sel);
        position = chosen.position;
        job = std::move(chosen.bytes);
    }
    PrintSpoolerFile printer;
    ErrorCode e = printer.write(job);
    const ErrorCode closed = printer.close();
    if (e == ErrorCode::None) e = closed;
    if (e != ErrorCode::None) {
        // lp's own reason, where it gave one, says what to set up (a default destination, the
        // scheduler).
        const std::string& said = printer.spooler_message();
        throw LogError("print: " + std::string(error_text(e)) +
                       " (the print spooler lp refused the job)" +
                       (said.empty() ? "" : ": " + said));
    }
    context.out.raw("record #")
        .number(position)
        .raw(form ? " sent to the printer as a form\n" : " sent to the printer\n");
    return 0;
}

}  // namespace novex
