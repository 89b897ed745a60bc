// SEL, how show, radiogram and print name one record: "#3" (the third whole record), "#-1" or
// "-1" (the last), or a message number (the latest record with it, letter case ignored).
#pragma once

#include <string>
#include <string_view>

#include "record/record_parser.h"

namespace novex {

struct SelectedRecord {
    size_t position = 0;
    uint64_t offset = 0;
    LogRecord record;
    std::string bytes;  // as stored
};

// Throws LogError for a malformed SEL (status 2) or when no record answers to it (status 1).
SelectedRecord select_record(const std::string& log_path, std::string_view sel);

// The same for a command that writes about the record: a SEL that names none is an error
// (status 2), as every other refusal to write is.
SelectedRecord select_record_to_write(const std::string& log_path, std::string_view sel);

}  // namespace novex
