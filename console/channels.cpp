// PLACEHOLDER until output channels are built.
#include "console/console.h"
namespace novex {
void Console::open_output(const Text&, int, OpenMode, Where where) {
    report_fatal_error(ErrorCode::DeviceUnavailable, where);
}
void Console::select_channel(int, Where where) { report_fatal_error(ErrorCode::BadFileNameOrNumber, where); }
void Console::close_channel(int, Where) {}
void Console::close_all_channels(bool) {}
void Console::print_on_channel(Channel&, const Text&, PrintEnd, const Where&) {}
}  // namespace novex
