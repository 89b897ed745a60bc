// Text files as TYPE shows them on a terminal.
#pragma once

#include <string>

namespace novex::shell {

// The bytes before the first end-of-file mark (code 26), or all of them.
std::string before_end_of_file(const std::string& bytes);

// Whether the bytes are well-formed UTF-8 (plain ASCII is).
bool valid_utf8(const std::string& bytes);

// Code page 437 text as UTF-8: carriage return, line feed, tab, backspace and bell stay the
// controls they are on the PC's console; every other code is its character (codes 1 to 31 the
// PC's symbols, 127 the house).
std::string cp437_as_utf8(const std::string& bytes);

// What TYPE writes to a terminal: UTF-8 text as it is, anything else read as code page 437.
std::string for_terminal(const std::string& bytes);

}  // namespace novex::shell
