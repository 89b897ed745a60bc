// The station's own settings, which the message form has no place for: kept once in a small
// file, $XDG_CONFIG_HOME/novex/station (~/.config/novex/station), of `key = value` lines:
//
//   origin = NEWINGTON CT    the place of origin of every message
//   station = W1AW           the station of origin where a record's ORIGIN CALL is empty
//
// Blank lines and lines starting with # are skipped. --origin TEXT on the command line stands
// in for the file's origin for one run. Values are read as UTF-8, kept in code page 437 like
// the record's fields, and upper-cased as the editor upper-cases every field.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace novex {

struct StationSetting {
    std::string value;   // code page 437; empty when not set
    std::string source;  // where it came from: "--origin", "FILE line N"; empty when not set
};

struct StationSettings {
    std::string path;  // the file looked for (empty when neither XDG_CONFIG_HOME nor HOME is set)
    bool file_read = false;
    StationSetting origin, station;
};

// The file's path from the environment: $XDG_CONFIG_HOME/novex/station when that is an
// absolute path, else $HOME/.config/novex/station; empty when neither is there.
std::string station_settings_path();

// The settings in force: the file (a missing file sets nothing) and the --origin given.
// Throws LogError, naming the file and the line, for a line that is not `key = value`, an
// unknown key, a key given twice, an empty value, a value that is not UTF-8 or has a character
// code page 437 lacks, and for a file that exists but cannot be read.
StationSettings load_station_settings(const std::optional<std::string>& origin_override);

// UTF-8 (a command line's, a file's) to code page 437, upper-cased as the editor upper-cases a
// field; nullopt, with `why`, for bytes that are not UTF-8, a control character or a character
// the code page lacks.
std::optional<std::string> to_cp437(std::string_view utf8, std::string& why);

}  // namespace novex
