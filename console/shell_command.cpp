// PLACEHOLDER until the command interpreter is built.
#include "console/console.h"
namespace novex {
void Console::run_shell_command(const Text&, Where) {}
}  // namespace novex
