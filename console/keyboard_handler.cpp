// The keyboard handler: the key wait of line input and the pause, and the keys the handler
// keeps for itself (the pause, the printer echo, Break), with the printer echo they switch.
#include <optional>
#include <string>

#include "console/console.h"
#include "console/print_zones.h"

namespace novex {

namespace {

// Keys that do not end the pause: Ctrl-NumLock itself counts as a lock.
bool keeps_pausing(const Key& key) {
    switch (key.extended) {
        case ExtendedKey::Insert:
        case ExtendedKey::Lock:
        case ExtendedKey::Modifier:
        case ExtendedKey::PauseKey:
            return true;
        default:
            return false;
    }
}

}  // namespace

Key Console::next_key(BreakMark mark) {
    for (;;) {
        Key key;
        const KeyEvent event = machine_.keyboard.read_key(key, std::nullopt);
        if (event == KeyEvent::Key) return key;
        if (event == KeyEvent::Break) {
            if (mark == BreakMark::Take) machine_.keyboard.take_break();
            end_by_break();
        }
        if (event == KeyEvent::Terminate || event == KeyEvent::Hangup) end_by_signal();
        // A timeout without a deadline is a wake without a key: wait on.
    }
}

bool Console::keyboard_handler_key(const Key& key) {
    if (key.extended == ExtendedKey::Break) end_by_break();
    if (key.extended == ExtendedKey::PrintEcho) {
        switch_printer_echo();
        return true;
    }
    if (key.extended != ExtendedKey::PauseKey) return false;
    // The pause: the screen stays as it is until a key that is not a lock, modifier or Ins key,
    // and that key is swallowed.
    present();
    for (;;) {
        const Key next = next_key(BreakMark::Take);
        if (next.extended == ExtendedKey::Break) end_by_break();
        if (!keeps_pausing(next)) return true;
    }
}

void Console::switch_printer_echo() {
    if (printer_echo_) {
        end_printer_echo();
        return;
    }
    std::unique_ptr<File> job;
    if (machine_.files.open_device(DeviceName::Lpt1, "", job) != ErrorCode::None || !job) {
        // No printer to echo to: the echo stays off, and the bell says so.
        machine_.display.bell();
        return;
    }
    printer_echo_ = std::move(job);
    printer_column_ = 0;
}

void Console::echo_to_printer(const std::string& bytes) {
    if (!printer_echo_ || bytes.empty()) return;
    for (char c : bytes) printer_column_ = (c == '\r' || c == '\n') ? 0 : printer_column_ + 1;
    if (printer_echo_->write(bytes) != ErrorCode::None) {
        // A printer that fails is no reason to lose the message being typed: the echo ends.
        printer_echo_->close();
        printer_echo_.reset();
        machine_.display.bell();
    }
}

void Console::echo_printed(const Text& text, PrintEnd end) {
    if (!printer_echo_) return;
    std::string bytes = text;
    const auto column = static_cast<unsigned>(printer_column_) + static_cast<unsigned>(text.size());
    switch (end) {
        case PrintEnd::NewLine:
            bytes += "\r\n";
            break;
        case PrintEnd::NextZone:
            bytes.append(blanks_to_next_zone(column), ' ');
            break;
        case PrintEnd::Stay:
            break;
    }
    echo_to_printer(bytes);
}

void Console::end_printer_echo() {
    if (!printer_echo_) return;
    // Closing ends the print job; the spooler prints it.
    if (printer_echo_->close() != ErrorCode::None) machine_.display.bell();
    printer_echo_.reset();
}

}  // namespace novex
