// A record laid out as a standard radiogram, for sending by voice, CW or the digital modes, and
// the parts every other form of it (the paper form, flmsg's file) is filled from.
//
// The preamble: NR, number, precedence, handling, station of origin, check, place of origin,
// time filed, date, as in "NR 101 R HXG W1AW 17 NEWINGTON CT 1415Z DEC 21". The station of
// origin is the record's ORIGIN CALL, else the station setting. The place of origin is the
// originator's and travels with the message unchanged: the station's own origin is used only for
// its own traffic; a relayed message takes the place as received (the handling record), else
// --origin, else has none. The date goes as month and day and the time filed as UTC or local time
// with its zone (preamble_rules.h); one that cannot be read goes as typed, and is said. A group
// with nothing in it is left out. Then the address block, BT, the
// text in groups of five a line, BT, the signature and AR. END, the line that ended entry, is
// not part of the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "log/forms/station_settings.h"
#include "record/record_parser.h"

namespace novex {

// The preamble's groups, each trimmed of its blanks (code page 437).
struct RadiogramPreamble {
    std::string number, precedence, handling, station, check, place, time, date;
};
RadiogramPreamble radiogram_preamble(const LogRecord& record, const StationSettings& settings);

// Whether the record is relayed traffic: its ORIGIN CALL names a station other than the station
// setting (with no station set, any ORIGIN CALL, since it cannot be told from the station's own).
bool relayed(const LogRecord& record, const StationSettings& settings);

// The settings for one record's preamble: the origin replaced, for relayed traffic, by the
// place as received (`received_place`, empty when the station recorded none), else by --origin,
// else by nothing.
StationSettings settings_for_record(const LogRecord& record, const StationSettings& settings,
                                    std::string_view received_place);

// Throws LogError (status 2) for relayed traffic whose place of origin is not known (settings
// from settings_for_record): one line naming the record, its station of origin and --origin.
void require_place_of_origin(const LogRecord& record, const StationSettings& settings,
                             size_t position);

// What the station settings lack for this record's preamble, and the date or time filed it
// cannot read, one sentence each (for standard error; empty when nothing is missing).
std::vector<std::string> missing_settings(const LogRecord& record, const StationSettings& settings);

// Throws LogError when the record cannot go out as a radiogram: its message number, its
// addressee or its text is empty. `position` names the record in the message.
void require_sendable(const LogRecord& record, size_t position);

// Returns the addressee's lines: name, the address lines, city state zip; empty ones are left
// out.
std::vector<std::string> radiogram_addressee(const LogRecord& record);
// Returns the address block's lines: the addressee's, then the telephone (when there is one).
std::vector<std::string> radiogram_address(const LogRecord& record);

// Returns the text's groups in order (END excluded).
std::vector<std::string> radiogram_groups(const LogRecord& record);

// Returns the radiogram's lines, in code page 437.
std::vector<std::string> radiogram_lines(const LogRecord& record, const StationSettings& settings);
// The same lines, each ended by "\n": what `novex-log radiogram` writes, still in code page
// 437 (Output::text converts a line, not its line end).
std::string radiogram_text(const LogRecord& record, const StationSettings& settings);

// The precedence as a radiogram gives it: R, P, W for ROUTINE, PRIORITY, WELFARE (or their
// first letters), EMERGENCY spelled out; anything else as typed.
std::string radiogram_precedence(std::string_view priority);

// Returns a field with its blanks trimmed and the runs of blanks inside made one.
std::string radiogram_field(std::string_view field);

}  // namespace novex
