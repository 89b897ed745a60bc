// A message as flmsg's radiogram file (.m2s), the form flmsg 4.0 reads and writes, so that the
// operator opens it in flmsg and sends it through fldigi without typing a field again:
//
//   <flmsg>4.0.20
//   <radiogram>
//   :nbr:2 42
//   :prec:1 0
//   ...
//
// Each field is its tag, its length in bytes, a blank and its value (UTF-8), then a line end;
// flmsg leaves empty fields out. The precedence is flmsg's number for it (ROUTINE 0, WELFARE 1,
// PRIORITY 2, EMERGENCY 3, and 4 to 7 for their TEST forms); the text is the groups five a
// line, as flmsg sets it after counting the check.
#pragma once

#include <string>

#include "log/forms/station_settings.h"
#include "record/record_parser.h"

namespace novex {

// The file's bytes for the record (`position` names it in errors). Throws LogError for a record
// that cannot go out as a radiogram, a precedence flmsg has no number for, and a field that
// holds one of flmsg's tags (flmsg would take it for a field of its own).
std::string flmsg_radiogram(const LogRecord& record, const StationSettings& settings,
                            size_t position);

// The file's name for a message: its number after the copies' name rules (upper-cased, eight
// characters and a three-character extension) and ".m2s". Throws LogError for a number that
// names no file in a folder of its own (empty, a device, a path, a character names do not take).
std::string flmsg_file_name(const LogRecord& record, size_t position);

}  // namespace novex
