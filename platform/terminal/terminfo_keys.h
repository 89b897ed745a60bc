// The key strings of the terminal in use, as terminfo describes them, for the key decoder.
#pragma once

#include <vector>

#include "platform/terminal/key_decoder.h"

namespace novex {

// The strings of the cursor, editing and function keys (F13 and beyond as the shifted and
// combined function keys) and of the Ctrl-combined keys where the entry has them, from
// terminfo's current terminal (TerminalCaps::load reads them while its description is loaded).
// No current terminal gives an empty table (the decoder's built-in forms remain).
std::vector<KeyString> terminfo_key_strings();

}  // namespace novex
