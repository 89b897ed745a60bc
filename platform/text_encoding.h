// The encoding rules every layer shares: UTF-8 from code points, the PC's colour numbers
// beside ANSI's, and upper case the DOS way (a to z only, so code page 437's letters above
// 127 stay as they are). Test oracles keep their own copies on purpose, so that a fault here
// cannot hide itself in a test.
#pragma once

#include <string>

namespace novex {

// Appends one code point as UTF-8 (one to four bytes). The caller passes a Unicode scalar
// value; nothing is checked.
inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

inline std::string utf8_of(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

// The colour adapter numbers its colours blue-green-red from bit 0, ANSI red-green-blue; the
// two orders differ by bits 0 and 2, so one exchange turns either into the other. The bright
// bit (8) is kept: a colour of 0 to 15 gives a colour of 0 to 15.
constexpr int ansi_pc_colour(int colour) {
    return (colour & ~5) | ((colour & 1) << 2) | ((colour >> 2) & 1);
}

constexpr char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string ascii_upper(std::string s) {
    for (char& c : s) c = ascii_upper(c);
    return s;
}

}  // namespace novex
