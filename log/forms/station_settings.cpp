// Reading the station file.
#include "log/forms/station_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>

#include "log/reader/log_error.h"
#include "platform/cp437.h"
#include "platform/text_encoding.h"

namespace novex {

namespace {

// Text from the file as an error may show it: printable characters and valid UTF-8 as they are,
// every control code and every byte that is not UTF-8 as \xNN, so that nothing in the file can
// act on the terminal that shows the error.
std::string shown(std::string_view bytes) {
    std::string out;
    const auto escaped = [&out](unsigned char b) {
        static constexpr char digits[] = "0123456789ABCDEF";
        out += "\\x";
        out += digits[b >> 4];
        out += digits[b & 15];
    };
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const size_t length = b < 0x80         ? 1
                              : (b >> 5) == 6  ? 2
                              : (b >> 4) == 14 ? 3
                              : (b >> 3) == 30 ? 4
                                               : 0;
        bool whole = length != 0 && i + length <= bytes.size();
        for (size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(bytes[i + k]) >> 6) == 2;
        // C1 controls (U+0080 to U+009F) act on some terminals too.
        const bool control =
            b < 0x20 || b == 0x7F ||
            (length == 2 && whole && b == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0);
        if (!whole || control) {
            escaped(b);
            ++i;
            continue;
        }
        out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

// The whole settings file: opened without waiting (a FIFO put there must not hold the command
// up), and only when it is a regular file. nullopt when it does not exist.
std::optional<std::string> read_settings_file(const std::string& path) {
    const auto failed = [&path](const std::string& why) {
        return LogError("cannot read the station settings " + path + ": " + why);
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw failed(std::strerror(errno));
    }
    struct stat st {};
    std::string bytes;
    std::string why;
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
    } else if (st.st_size > (1 << 20)) {
        why = "larger than a mebibyte";
    } else {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) why = std::strerror(errno);
            if (n <= 0 || bytes.size() > (1u << 20)) break;
            bytes.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    if (!why.empty()) throw failed(why);
    // A byte-order mark that an editor put at the start is no part of the first line.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    return bytes;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::string> to_cp437(std::string_view utf8, std::string& why) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const size_t length = b < 0x80         ? 1
                              : (b >> 5) == 6  ? 2
                              : (b >> 4) == 14 ? 3
                              : (b >> 3) == 30 ? 4
                                               : 0;
        if (length == 0 || i + length > utf8.size()) {
            why = "is not UTF-8";
            return std::nullopt;
        }
        char32_t c = length == 1 ? b : b & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next >> 6) != 2) {
                why = "is not UTF-8";
                return std::nullopt;
            }
            c = (c << 6) | (next & 0x3F);
        }
        const std::optional<uint8_t> code =
            c < 0x20 || c == 0x7F ? std::nullopt : cp437_from_unicode(c);
        if (!code) {
            why = "holds " + shown(utf8.substr(i, length)) + ", which a message cannot hold";
            return std::nullopt;
        }
        out += static_cast<char>(*code);
        i += length;
    }
    return ascii_upper(out);
}

std::string station_settings_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/novex/station";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::string(home) + "/.config/novex/station";
    return {};
}

StationSettings load_station_settings(const std::optional<std::string>& origin_override) {
    StationSettings settings;
    settings.path = station_settings_path();
    if (!settings.path.empty()) {
        const std::optional<std::string> bytes = read_settings_file(settings.path);
        settings.file_read = bytes.has_value();
        std::istringstream file(bytes.value_or(""));
        std::string line;
        size_t number = 0;
        while (std::getline(file, line)) {
            ++number;
            const std::string at = settings.path + " line " + std::to_string(number);
            const auto fail = [&](const std::string& why) {
                throw LogError("station settings " + at + ": " + why);
            };
            const std::string_view text = trim(line);
            if (text.empty() || text.front() == '#') continue;
            const size_t equals = text.find('=');
            if (equals == std::string_view::npos)
                fail("give a setting as key = value (origin or station)");
            const std::string_view key = trim(text.substr(0, equals));
            StationSetting* setting = key == "origin"    ? &settings.origin
                                      : key == "station" ? &settings.station
                                                         : nullptr;
            if (!setting) fail("no setting named '" + shown(key) + "' (origin or station)");
            if (!setting->source.empty())
                fail(std::string(key) + " is set twice (first at line " +
                     setting->source.substr(setting->source.rfind(' ') + 1) + ")");
            const std::string_view value = trim(text.substr(equals + 1));
            if (value.empty()) fail(std::string(key) + " has no value");
            std::string why;
            const std::optional<std::string> converted = to_cp437(value, why);
            if (!converted) fail("the value of " + std::string(key) + " " + why);
            *setting = {*converted, at};
        }
    }
    if (origin_override) {
        std::string why;
        const std::optional<std::string> converted = to_cp437(trim(*origin_override), why);
        if (!converted) throw LogError("--origin " + why);
        if (converted->empty()) throw LogError("--origin needs a place of origin");
        settings.origin = {*converted, "--origin"};
    }
    return settings;
}

}  // namespace novex
