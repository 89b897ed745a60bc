// SEL, how show, radiogram and print name one record: "#3" (the third whole record), "#-1" or
// "-1" (the last), a message number (the latest record with it, letter case ignored), or a
// message number and its station of origin, "101/W1AW" (the latest record with both). Message
// numbers are unique only for one station of origin: a number that more than one station of
// origin used names none of them alone. A record's station of origin is its ORIGIN CALL, or the
// station's own call for a record without one.
#pragma once

#include <string>
#include <string_view>

#include "record/record_parser.h"

namespace novex {

struct SelectedRecord {
    size_t position = 0;  // 0: not counted (PositionNeeded::No)
    uint64_t offset = 0;
    LogRecord record;
    std::string bytes;  // as stored
};

// Whether the caller needs the record's position from the start. A record counted from the end
// is found by reading back from the end; its position then takes a reading of the whole log.
enum class PositionNeeded : bool { No, Yes };

// Throws LogError for a malformed SEL (status 2), for a number more than one station of origin
// used (status 2, the candidates listed by position) or when no record answers to it (status 1).
// `own_station` is the station setting (empty when not set).
SelectedRecord select_record(const std::string& log_path, std::string_view sel,
                             PositionNeeded position = PositionNeeded::Yes,
                             std::string_view own_station = {});

// A record's station of origin as the selector compares it: its ORIGIN CALL trimmed and in
// capitals, else `own_station` so.
std::string station_of_origin(const LogRecord& record, std::string_view own_station);

// The same for a command that writes about the record: a SEL that names none is an error
// (status 2), as every other refusal to write is.
SelectedRecord select_record_to_write(const std::string& log_path, std::string_view sel);

// Returns the position from the start of the record at `offset`, counted by reading the log.
size_t position_of_record(const std::string& log_path, uint64_t offset);

}  // namespace novex
