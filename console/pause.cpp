// PLACEHOLDER until pauses are built.
#include "console/console.h"
namespace novex {
void Console::pause_seconds(int32_t) { present(); }
}  // namespace novex
