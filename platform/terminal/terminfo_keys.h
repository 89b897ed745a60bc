// The key strings of the terminal in use, as terminfo describes them, for the key decoder.
#pragma once

#include <vector>

#include "platform/terminal/key_decoder.h"

namespace novex {

// The strings of the cursor, editing and function keys (F13 and beyond as the shifted and
// combined function keys) and of the Ctrl-combined keys where the entry has them. Sets terminfo
// up for $TERM on `fd` when nothing has done so yet; an unknown terminal gives an empty table
// (the decoder's built-in forms remain).
std::vector<KeyString> terminfo_key_strings(int fd);

}  // namespace novex
