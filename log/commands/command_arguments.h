// The record a command is given, as the commands that take one SEL read it.
#pragma once

#include <string>
#include <string_view>

#include "log/commands/command_table.h"

namespace novex {

// Returns the one SEL a command was given (show, radiogram, check, form, print); throws
// LogError when it is empty.
std::string selector_argument(std::string_view command, Arguments args);

// Throws LogError saying that the command needs a SEL, and its forms.
[[noreturn]] void missing_selector(std::string_view command);

}  // namespace novex
