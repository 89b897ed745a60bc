// Programs this system starts with posix_spawn (the print spooler, the Winlink client) begin
// with the signals as a new program has them, whatever the caller blocks, catches or ignores.
#pragma once

#include <spawn.h>

namespace novex {

// Sets up `attributes` (already initialised) so that the child starts with no signal blocked
// and every signal this system handles or ignores at its default.
void start_with_default_signals(posix_spawnattr_t& attributes);

}  // namespace novex
