// rescued and recover (the rescue file's side of novex-log).
#include "log/commands.h"
#include "log/log_error.h"

namespace novex {

int rescued_command(CommandContext&, Arguments) {
    throw LogError("rescued: not built yet");
}

int recover_command(CommandContext&, Arguments) {
    throw LogError("recover: not built yet");
}

}  // namespace novex
