// PC keys back to the bytes a plain terminal (xterm's forms, no keyboard protocol) sends for
// them: for the keys typed ahead of a child process, which reads the terminal itself. The key
// decoder reads every form given here back as the same key.
#pragma once

#include <string>

#include "platform/machine.h"

namespace novex {

// The bytes of one key. Backspace (code 8) is `erase`, the erase character of the child's
// terminal; codes from 128 up are their code page 437 characters in UTF-8. Keys that carry
// nothing a program could read back (Alt with a letter, shifted function keys, the keyboard
// handler's own keys, Shift, Ctrl and Alt alone) give "".
std::string key_bytes(const Key& key, char erase);

}  // namespace novex
