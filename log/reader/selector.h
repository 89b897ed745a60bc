// SEL, how show, radiogram and print name one record: "#3" (the third whole record), "#-1" or
// "-1" (the last), or a message number (the latest record with it, letter case ignored).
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

// Throws LogError for a malformed SEL (status 2) or when no record answers to it (status 1).
SelectedRecord select_record(const std::string& log_path, std::string_view sel,
                             PositionNeeded position = PositionNeeded::Yes);

// The same for a command that writes about the record: a SEL that names none is an error
// (status 2), as every other refusal to write is.
SelectedRecord select_record_to_write(const std::string& log_path, std::string_view sel);

// Returns the position from the start of the record at `offset`, counted by reading the log.
size_t position_of_record(const std::string& log_path, uint64_t offset);

}  // namespace novex
