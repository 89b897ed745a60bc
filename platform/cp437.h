// Code page 437, both ways. Codes 0x01 to 0x1F and 0x7F are the PC's symbols (☺ ☻ ♥ ...), not
// control codes; code 0 is shown as a blank.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace novex {

char32_t cp437_to_unicode(uint8_t code);
// The code of a Unicode character, or nullopt when code page 437 has none.
std::optional<uint8_t> cp437_from_unicode(char32_t ch);
// The nearest plain ASCII character, for terminals that cannot show UTF-8.
char cp437_to_ascii(uint8_t code);
// The nearest plain ASCII text for a character that code page 437 lacks ("..." for the
// ellipsis, ' and " for the curly quotes, - for the dashes, the bare letter for an accented
// one); empty where nothing is near.
std::string_view nearest_ascii(char32_t ch);

}  // namespace novex
