// The checks of a command's arguments that several commands share.
#pragma once

#include <string>
#include <string_view>

#include "log/commands/command_table.h"

namespace novex {

// Returns the one SEL a command takes (show, radiogram, print); throws LogError for anything
// else.
const std::string& selector_argument(std::string_view command, Arguments args);

// Throws LogError saying that the command needs a SEL, and its forms.
[[noreturn]] void missing_selector(std::string_view command);

// Throws LogError for an argument the command does not take.
[[noreturn]] void bad_argument(std::string_view command, std::string_view argument);

}  // namespace novex
