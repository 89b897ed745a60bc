// The serial ports COM1 to COM4 (/dev/ttyS0 to /dev/ttyS3), set up from what follows the
// device's colon: "speed,parity,data bits,stop bits" and then option words, any field may be
// left empty ("COM1:9600,N,8,1", "COM2:,E,7"). Options (RS, CS, DS, CD, LF, PE, ASC, BIN, with
// or without a number) are accepted and have no effect here; modem lines are not watched.
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "platform/machine.h"

namespace novex {

struct SerialSettings {
    bool keep = true;  // nothing given: the port keeps its speed and framing
    int speed = 9600;
    char parity = 'N';  // N, E, O, S (space), M (mark)
    int data_bits = 8;  // 5 to 8
    int stop_bits = 1;  // 1 or 2
    bool operator==(const SerialSettings&) const = default;
};

// False for a setting the port cannot take (an unknown speed, parity or option, ...).
bool parse_serial_settings(const std::string& rest, SerialSettings& out);

// The settings onto a terminal's modes: raw transfer, modem lines ignored, then speed and framing
// unless the settings keep the port's own.
void apply_serial_settings(const SerialSettings& settings, termios& modes);

// Opens the serial port at `device_path` with the settings of `rest`, in raw transfer, and
// gives it back its modes at the close. "Bad file name" for settings that do not parse;
// "Device unavailable" when the port does not exist or is not a serial port.
ErrorCode open_serial_port(const std::string& device_path, const std::string& rest,
                           std::unique_ptr<File>& out);

// COMn (1 to 4) as the port's device path.
std::string serial_port_path(int number);

}  // namespace novex
