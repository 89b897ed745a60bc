// The argument checks the commands share.
#include "log/commands/command_arguments.h"

#include "log/reader/log_error.h"

namespace novex {

const std::string& selector_argument(std::string_view command, Arguments args) {
    if (args.empty() || args[0].empty()) missing_selector(command);
    if (args.size() != 1) bad_argument(command, args.back());
    return args[0];
}

void missing_selector(std::string_view command) {
    throw LogError(std::string(command) +
                   ": no record named; give #N (the Nth), -N or '#-N' (the Nth from the end; "
                   "the shell takes an unquoted #-N for a comment) or a message number");
}

void bad_argument(std::string_view command, std::string_view argument) {
    throw LogError(std::string(command) + ": unexpected argument '" + std::string(argument) +
                   "' (novex-log --help)");
}

}  // namespace novex
