// Code page 437, both ways. Codes 0x01 to 0x1F and 0x7F are the PC's symbols (☺ ☻ ♥ ...), not
// control codes; code 0 is shown as a blank.
#pragma once

#include <cstdint>
#include <optional>

namespace novex {

char32_t cp437_to_unicode(uint8_t code);
// The code of a Unicode character, or nullopt when code page 437 has none.
std::optional<uint8_t> cp437_from_unicode(char32_t ch);
// The nearest plain ASCII character, for terminals that cannot show UTF-8.
char cp437_to_ascii(uint8_t code);

}  // namespace novex
