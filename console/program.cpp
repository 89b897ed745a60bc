// The program's life around the editor: the start-up checks and record, the orderly end, the end
// by break, the fatal-error report, the short report and the end on a termination signal.
//
// Every end closes the output channels, silences the speaker and gives the terminal back as it
// was found (Display::restore) before the process ends. The last screen stays as it was drawn.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/error_codes.h"
#include "platform/files/rescue_file.h"

namespace novex {

namespace {

// The oldest DOS the program runs on.
constexpr DosVersion oldest_dos{2, 10};

// Module name of the fatal-error report, padded with one blank to eight characters.
constexpr const char* module_name = "NOVEX93 ";

// Stands for the busy loop that lets a held Ctrl-Break go before the closing wait drops the keys
// typed ahead: about a tenth of a second.
constexpr Ticks closing_delay = 2.0;

// The file's own name: the same source gives the same address wherever it was built.
std::string_view base_name(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// 32-bit FNV-1a: stable across builds and runs, spreads neighbouring lines over the whole range.
uint32_t place_hash(const Where& where) {
    const std::string place = std::string(base_name(where.file_name())) + ":" +
                              std::to_string(where.line()) + ":" + std::to_string(where.column());
    uint32_t h = 2166136261u;
    for (unsigned char c : place) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// The failing operation's place as a segment:offset pair, "0A1F:1C4B".
std::string address_of(const Where& where) {
    const uint32_t h = place_hash(where);
    char buf[10];
    std::snprintf(buf, sizeof buf, "%04X:%04X", static_cast<unsigned>(h >> 16),
                  static_cast<unsigned>(h & 0xFFFF));
    return buf;
}

std::string fatal_error_line(ErrorCode code, const Where& where) {
    return std::string("\r\n") + error_text(code) + " in module " + module_name + " at address " +
           address_of(where) + "\r\n";
}

}  // namespace

void Console::start_up() {
    // Where standard output goes is known first, so that even the version report reaches it.
    startup_ = StartupRecord{};
    startup_.stdin_redirected = machine_.system.stdin_redirected();
    startup_.stdout_redirected = machine_.system.stdout_redirected();

    const DosVersion dos = machine_.system.dos_version();
    if (dos.major < 2) {
        // Nothing has been drawn or taken over yet: end at once, silently.
        machine_.display.restore();
        machine_.system.exit(0);
    }
    if (dos.major < oldest_dos.major ||
        (dos.major == oldest_dos.major && dos.minor < oldest_dos.minor))
        short_report("Requires DOS 2.10 or later");

    // Linux has no Ctrl-Break checking to switch off; the record holds "off" so that nothing is
    // switched back at the end. The cursor shape found is the terminal's own, which
    // Display::restore gives back; the record keeps the adapter's default underline.
    startup_.break_checking = false;
    screen_.start_line = startup_.start_line;
    screen_.stop_line = startup_.stop_line;
    // The break mark is armed already: the platform's SIGINT handler, installed before the
    // console exists, sets it, and the key decoder turns Ctrl-Break keys into it.
}

void Console::end_program() {
    if (ending_) finish(1);
    close_all_channels();
    ending_ = true;
    stop_tones();
    screen_.start_line = startup_.start_line;
    screen_.stop_line = startup_.stop_line;
    finish(0);
}

void Console::end_by_break() {
    if (ending_) finish(1);
    ending_ = true;
    machine_.keyboard.flush();
    // The line a break cut short was on the screen, so the printer echo has it before the mark.
    echo_to_printer(typed_line_);
    typed_line_.clear();
    write_report("*Break*");
    close_all_channels(true);
    const bool waits = !startup_.stdin_redirected && !startup_.stdout_redirected;
    keep_rescued_message(waits);
    stop_tones();
    if (waits) closing_wait();
    screen_.start_line = startup_.start_line;
    screen_.stop_line = startup_.stop_line;
    finish(0);
}

void Console::report_fatal_error(ErrorCode code, Where where) {
    const std::string line = fatal_error_line(code, where);
    if (ending_) {
        // A failure while an end closes the channels (a channel that cannot be written out):
        // say so, leave the channels that remain, and end without waiting.
        write_report(line);
        keep_rescued_message(false);
        stop_tones();
        finish(1);
    }
    ending_ = true;
    write_report(line);
    close_all_channels(true);
    const bool waits = !startup_.stdin_redirected && !startup_.stdout_redirected;
    keep_rescued_message(waits);
    if (waits) closing_wait();
    stop_tones();
    screen_.start_line = startup_.start_line;
    screen_.stop_line = startup_.stop_line;
    finish(1);
}

void Console::short_report(const std::string& message) {
    const bool nested = ending_;
    ending_ = true;
    write_report("\r\n" + message + "\r\n");
    if (!nested) close_all_channels(true);
    keep_rescued_message(false);
    stop_tones();
    finish(1);
}

// Every end on a signal comes through here (SIGTERM, SIGHUP, a lost terminal, and whatever else
// the platform routes to the orderly end), so the message being typed is kept on each of them.
void Console::end_by_signal() {
    const bool nested = ending_;
    ending_ = true;
    if (!nested) close_all_channels(true);
    keep_rescued_message(false);
    stop_tones();
    finish(1);
}

void Console::set_rescue(std::function<std::string()> record) {
    rescue_ = std::move(record);
    stage_rescue();
}

void Console::clear_rescue() {
    rescue_ = nullptr;
    rescue_mark_.clear();
    stage_rescue();
}

void Console::stage_rescue() {
    const std::string record = rescue_ ? rescue_() : std::string();
    machine_.files.stage_rescued(record.empty() ? record : rescue_mark_ + record);
}

void Console::keep_rescued_message(bool then_wait) {
    // The log that could not be put back is said first, whether a message is kept or not.
    if (!damage_note_.empty()) {
        const bool at_start =
            startup_.stdout_redirected ? report_at_line_start_ : screen_.column == 1;
        write_report((at_start ? "" : "\r\n") + std::exchange(damage_note_, {}) + "\r\n");
    }
    // Taken out first: an end that comes while keeping it keeps nothing twice.
    const std::function<std::string()> rescue = std::exchange(rescue_, nullptr);
    if (!rescue) return;
    // The staged record stays until the keep has succeeded: a crash while the record is made or
    // written (a long wait for the rescue file's lock) still keeps what was typed.
    const std::string record = rescue();
    machine_.files.stage_rescued(record.empty() ? record : rescue_mark_ + record);
    if (record.empty()) return;
    const RescueOutcome outcome = machine_.files.keep_rescued(rescue_mark_ + record);
    if (outcome.kept) machine_.files.stage_rescued({});
    // Shown again once the terminal is given back, so that the text is there for the operator
    // even when no file took it.
    rescued_record_ = record;
    // One line of its own: after the report's text, before the closing wait (which begins a
    // line itself) or the shell's prompt.
    const bool line_start =
        startup_.stdout_redirected ? report_at_line_start_ : screen_.column == 1;
    write_report((line_start ? "" : "\r\n") + outcome.line + (then_wait ? "" : "\r\n"));
}

void Console::break_check() {
    // A termination first: the terminal may be gone, and the break's wait would need it.
    if (machine_.keyboard.termination_requested()) end_by_signal();
    if (machine_.keyboard.take_break()) end_by_break();
}

void Console::closing_wait() {
    // The keys typed ahead are dropped before the text appears, not after: a key pressed once
    // the operator has read it is never lost.
    machine_.clock.sleep_until(machine_.clock.now() + closing_delay);
    machine_.keyboard.flush();
    write_report("\r\nHit any key to return to system");
    for (;;) {
        Key key;
        const KeyEvent event = machine_.keyboard.read_key(key, std::nullopt);
        // A signal to end, or a terminal that is gone, ends the wait; the end goes on as it was.
        if (event == KeyEvent::Terminate || event == KeyEvent::Hangup) break;
        if (event != KeyEvent::Key) continue;
        // Shift, Ctrl, Alt and the locks alone are no key to the console.
        if (key.extended == ExtendedKey::Modifier || key.extended == ExtendedKey::Lock) continue;
        break;
    }
    write_report("\r\n");
}

void Console::write_report(const std::string& bytes) {
    if (!bytes.empty()) report_at_line_start_ = bytes.back() == '\n';
    if (startup_.stdout_redirected) {
        machine_.system.write_stdout(bytes);
        return;
    }
    // Written as DOS writes to its console: the cells keep their colours, and a row brought in
    // takes those of the cell the cursor stood on.
    for (char c : bytes) {
        switch (c) {
            case '\r':
                screen_.column = 1;
                break;
            case '\n':
                line_feed(Ink::Cell);
                screen_.column = std::min(screen_.column, screen_columns);
                break;
            default:
                put_char(static_cast<uint8_t>(c), Ink::Cell);
                break;
        }
    }
    // The printer gets a line feed after every carriage return, and no second one.
    std::string echoed;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r') continue;
        echoed += bytes[i];
        if (bytes[i] == '\r') echoed += '\n';
    }
    echo_to_printer(echoed);
    present();
}

void Console::finish(int status) {
    end_printer_echo();
    present();
    machine_.display.restore();
    if (!rescued_record_.empty()) machine_.system.write_stderr(rescued_record_);
    machine_.system.exit(status);
    // The compiler does not carry [[noreturn]] through the virtual call.
    std::abort();
}

}  // namespace novex
