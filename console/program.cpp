// PLACEHOLDER until program start and end are built.
#include <cstdio>
#include "console/console.h"
#include "console/error_codes.h"
namespace novex {
void Console::start_up() {}
void Console::finish(int status) {
    present();
    machine_.display.restore();
    machine_.system.exit(status);
}
void Console::end_program() { close_all_channels(); stop_tones(); finish(0); }
void Console::end_by_break() { close_all_channels(true); stop_tones(); finish(0); }
void Console::end_by_signal() { close_all_channels(true); stop_tones(); finish(1); }
void Console::report_fatal_error(ErrorCode code, Where) {
    machine_.system.write_stdout(std::string("\r\n") + error_text(code) + "\r\n");
    close_all_channels(true);
    finish(1);
}
void Console::short_report(const std::string& message) {
    machine_.system.write_stdout("\r\n" + message + "\r\n");
    close_all_channels(true);
    finish(1);
}
void Console::break_check() {}
void Console::closing_wait() {}
void Console::write_report(const std::string& bytes) { machine_.system.write_stdout(bytes); }
}  // namespace novex
