// The radiogram form of one record, which print --form sends to the printer.
#pragma once

#include <cstddef>
#include <string>

#include "log/commands/command_table.h"

namespace novex {

// Returns the radiogram form (a PDF) of the record SEL names, and its position when `position`
// is given; throws LogError for a record that cannot go out as a radiogram.
std::string form_of_record(const CommandContext& context, const std::string& sel,
                           size_t* position = nullptr);

}  // namespace novex
