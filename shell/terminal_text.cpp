#include "shell/terminal_text.h"

#include <cstdint>

#include "platform/cp437.h"
#include "platform/text_encoding.h"

namespace novex::shell {

std::string before_end_of_file(const std::string& bytes) {
    const size_t mark = bytes.find('\x1a');
    return mark == std::string::npos ? bytes : bytes.substr(0, mark);
}

bool valid_utf8(const std::string& bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        int follow;
        char32_t c;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            follow = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            follow = 2;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            follow = 3;
            c = b & 0x07;
        } else {
            return false;
        }
        if (i + static_cast<size_t>(follow) >= n) return false;
        for (int k = 1; k <= follow; ++k) {
            const auto f = static_cast<uint8_t>(bytes[i + static_cast<size_t>(k)]);
            if ((f & 0xC0) != 0x80) return false;
            c = (c << 6) | (f & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if ((follow == 2 && c < 0x800) || (follow == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
            (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += static_cast<size_t>(follow) + 1;
    }
    return true;
}

std::string cp437_as_utf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto code = static_cast<uint8_t>(ch);
        switch (code) {
            case 7:
            case 8:
            case 9:
            case 10:
            case 13:
                out += ch;
                break;
            default:
                append_utf8(out, cp437_to_unicode(code));
        }
    }
    return out;
}

std::string for_terminal(const std::string& bytes) {
    return valid_utf8(bytes) ? bytes : cp437_as_utf8(bytes);
}

}  // namespace novex::shell
