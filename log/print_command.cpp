// print: one record to the printer, as stored (code page 437, CR LF), through the print
// spooler as the editor's printer device sends it.
#include "console/error_codes.h"
#include "log/commands.h"
#include "log/log_error.h"
#include "log/selector.h"
#include "platform/files/print_spooler.h"

namespace novex {

int print_command(CommandContext& context, Arguments args) {
    const SelectedRecord chosen = select_record(context.log_path, selector_argument("print", args));
    PrintSpoolerFile printer;
    ErrorCode e = printer.write(chosen.bytes);
    const ErrorCode closed = printer.close();
    if (e == ErrorCode::None) e = closed;
    if (e != ErrorCode::None)
        throw LogError("print: " + std::string(error_text(e)) +
                       " (the print spooler lp refused the job)");
    context.out.raw("record #").number(chosen.position).raw(" sent to the printer\n");
    return 0;
}

}  // namespace novex
