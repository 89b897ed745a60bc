/*
 * Turns the text after a serial device's colon into termios modes and puts them on an opened port.
 * open_serial_port runs the stages in order: the text is parsed before the device is touched, then
 * the port is opened and told to keep its modes, and only then are the current modes read, changed
 * and written back. A failure at any stage leaves the caller's pointer as it was. Parsing and the
 * mode change work on plain structures without a descriptor, so they can be run without a port.
 */
#include "platform/files/serial_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/files/file_handles.h"
#include "platform/text_encoding.h"

namespace novex {

namespace {

struct Speed {
    int bits_per_second;
    speed_t code;
};

// Parsing checks a rate against this table and apply_serial_settings converts with it, so a rate
// added here is both accepted and applied.
constexpr Speed speeds[] = {
    {75, B75},       {110, B110},     {150, B150},     {300, B300},       {600, B600},
    {1200, B1200},   {1800, B1800},   {2400, B2400},   {4800, B4800},     {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

constexpr const char* option_words[] = {"RS", "CS", "DS", "CD", "LF", "PE", "ASC", "BIN"};

std::string trimmed_upper(const std::string& s) {
    size_t begin = s.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    size_t end = s.find_last_not_of(' ');
    return ascii_upper(s.substr(begin, end - begin + 1));
}

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Expects a word already trimmed and upper-cased. DS1000 passes as DS plus digits; CSX and RS1 do
// not.
bool is_option(const std::string& word) {
    for (const char* option : option_words) {
        const std::string o = option;
        if (word == o) return true;
        // CS, DS and CD take a time-out in milliseconds.
        if ((o == "CS" || o == "DS" || o == "CD") && word.rfind(o, 0) == 0 &&
            all_digits(word.substr(2)))
            return true;
    }
    return false;
}

// Leaves `code` untouched when the rate is not in the table, so a caller can preset a fallback.
bool speed_code(int bits_per_second, speed_t& code) {
    for (const Speed& s : speeds) {
        if (s.bits_per_second == bits_per_second) {
            code = s.code;
            return true;
        }
    }
    return false;
}

}  // namespace

// Fields left empty keep their defaults. After false, `out` may hold the fields read before the
// bad one.
bool parse_serial_settings(const std::string& rest, SerialSettings& out) {
    out = SerialSettings{};
    if (trimmed_upper(rest).empty()) return true;
    // A lone comma gets this far, so "," sets 9600,N,8,1 instead of keeping the port's own modes.
    out.keep = false;

    std::vector<std::string> fields(1);
    for (char c : rest) {
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    for (std::string& f : fields) f = trimmed_upper(f);

    speed_t unused;
    if (!fields[0].empty()) {
        // Six digits are enough for 115200, the highest rate in the table, and keep stoi from
        // overflowing.
        if (!all_digits(fields[0]) || fields[0].size() > 6) return false;
        out.speed = std::stoi(fields[0]);
        if (!speed_code(out.speed, unused)) return false;
    }
    if (fields.size() > 1 && !fields[1].empty()) {
        if (fields[1].size() != 1 || std::string("NEOSM").find(fields[1][0]) == std::string::npos)
            return false;
        out.parity = fields[1][0];
    }
    if (fields.size() > 2 && !fields[2].empty()) {
        if (fields[2].size() != 1 || fields[2][0] < '5' || fields[2][0] > '8') return false;
        out.data_bits = fields[2][0] - '0';
    }
    if (fields.size() > 3 && !fields[3].empty()) {
        if (fields[3] != "1" && fields[3] != "2") return false;
        out.stop_bits = fields[3][0] - '0';
    }
    for (size_t i = 4; i < fields.size(); ++i) {
        if (!fields[i].empty() && !is_option(fields[i])) return false;
    }
    return true;
}

void apply_serial_settings(const SerialSettings& s, termios& t) {
    // Stands before the early return, so that output bytes go out untranslated even when speed and
    // framing are kept.
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_cflag |= CLOCAL | CREAD;
    if (s.keep) return;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // The lines below only add bits, so the old framing must be cleared first; leftover CSIZE bits
    // would mix into another size.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // Needs data_bits from 5 to 8, which parsing ensures: 7 picks sizes[2], CS7.
    t.c_cflag |= sizes[s.data_bits - 5];
    if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
    switch (s.parity) {
        case 'E':
            t.c_cflag |= PARENB;
            break;
        case 'O':
            t.c_cflag |= PARENB | PARODD;
            break;
        case 'S':
            // CMSPAR makes the parity bit constant: 0 (space) without PARODD, 1 (mark) with it.
            t.c_cflag |= PARENB | CMSPAR;
            break;
        case 'M':
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        default:
            break;
    }
    speed_t code = B9600;
    speed_code(s.speed, code);
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
}

std::string serial_port_path(int number) {
    return "/dev/ttyS" + std::to_string(number - 1);
}

ErrorCode open_serial_port(const std::string& device_path, const std::string& rest,
                           std::unique_ptr<File>& out) {
    SerialSettings settings;
    if (!parse_serial_settings(rest, settings)) return ErrorCode::BadFileName;

    // Non-blocking, so that a port without carrier neither hangs the open nor a write.
    const int fd = ::open(device_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENXIO || errno == ENODEV || errno == EIO)
            return ErrorCode::DeviceUnavailable;
        return error_from_errno(errno, FileStep::OpenOutput);
    }
    auto port = std::make_unique<DeviceFile>(fd, false);
    // Must precede tcsetattr, since the modes to give back are those from before the change.
    if (!port->keep_modes()) return ErrorCode::DeviceUnavailable;
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return ErrorCode::DeviceIoError;
    apply_serial_settings(settings, t);
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return ErrorCode::DeviceIoError;
    out = std::move(port);
    return ErrorCode::None;
}

}  // namespace novex
