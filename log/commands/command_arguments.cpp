// The SEL the commands take.
#include "log/commands/command_arguments.h"

#include "log/reader/log_error.h"

namespace novex {

std::string selector_argument(std::string_view command, Arguments args) {
    if (args.first().empty()) missing_selector(command);
    return std::string(args.first());
}

void missing_selector(std::string_view command) {
    throw LogError(std::string(command) + ": " + std::string(no_selector));
}

}  // namespace novex
