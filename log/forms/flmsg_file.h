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
//
// flmsg counts the check again whenever it shows, prints or sends a radiogram. With its
// "standard format" flag set (:std: T, also when the field is missing) it first rewrites the text
// by its own rules (". " to X, any other period to DOT or R, other punctuation spelled, the
// apostrophe dropped); so the file sets the flag off (:std:1 F), and flmsg then only joins the
// lines, makes each run of blanks one and counts the groups, which leaves the logged text as it
// is. Its check is still its own: it puts "ARL " before the count of any text holding the letters
// ARL, so such a text whose check is not an ARL check would go out with another check.
#pragma once
#pragma once

#include <string>
#include <string_view>

#include "log/forms/station_settings.h"
#include "record/record_parser.h"

namespace novex {

// The file's bytes for the record (`position` names it in errors). Throws LogError for a record
// that cannot go out as a radiogram, a precedence flmsg has no number for, and a field that
// holds one of flmsg's tags (flmsg would take it for a field of its own).
std::string flmsg_radiogram(const LogRecord& record, const StationSettings& settings,
                            size_t position);

// Why flmsg would not send the record as logged, one line naming the groups: the groups the
// check queries (flmsg would send them as they are, against the ARRL's rules) and those that
// make flmsg's check differ from the log's; empty when flmsg sends it group for group with the
// log's check.
std::string flmsg_changes(const LogRecord& record);

// The file's name for a message: its number after the copies' name rules (upper-cased, eight
// characters and a three-character extension) and ".m2s". Throws LogError for a number that
// names no file in a folder of its own (empty, a device, a path, a character names do not take).
std::string flmsg_file_name(const LogRecord& record, size_t position);

}  // namespace novex
