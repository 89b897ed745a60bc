// Reading the station file.
#include "log/forms/station_settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "log/reader/log_error.h"
#include "platform/cp437.h"
#include "platform/text_encoding.h"

namespace novex {

namespace {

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
            why = "holds " + std::string(utf8.substr(i, length)) + ", which a message cannot hold";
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
        std::ifstream file(settings.path, std::ios::binary);
        if (!file && errno != ENOENT)
            throw LogError("cannot read the station settings " + settings.path + ": " +
                           std::strerror(errno));
        settings.file_read = static_cast<bool>(file);
        std::string line;
        size_t number = 0;
        while (file && std::getline(file, line)) {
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
            if (!setting) fail("no setting named '" + std::string(key) + "' (origin or station)");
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
        if (file.bad())
            throw LogError("cannot read the station settings " + settings.path + ": " +
                           std::strerror(errno));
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
