#include "shell/terminal_text.h"

#include <cstdint>

#include "platform/cp437.h"
#include "platform/text_encoding.h"

namespace novex::shell {

namespace {

// The controls the PC's console acts on; every other code below 32 is a symbol.
bool console_control(uint8_t code) {
    return code == 7 || code == 8 || code == 9 || code == 10 || code == 13;
}

// How far `bytes` is well-formed UTF-8. `cut`: the bytes from there on begin a sequence that
// the end cuts short, rather than break the form.
struct Utf8Scan {
    size_t valid = 0;
    bool cut = false;
    bool c1 = false;  // a C1 control code (U+0080 to U+009F) was found
};

Utf8Scan scan_utf8(std::string_view bytes) {
    Utf8Scan r;
    const size_t n = bytes.size();
    size_t i = 0;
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
            break;
        }
        bool broken = false;
        int k = 1;
        for (; k <= follow && i + static_cast<size_t>(k) < n; ++k) {
            const auto f = static_cast<uint8_t>(bytes[i + static_cast<size_t>(k)]);
            if ((f & 0xC0) != 0x80) {
                broken = true;
                break;
            }
            c = (c << 6) | (f & 0x3F);
        }
        if (broken) break;
        if (k <= follow) {
            // The end comes inside the sequence; its first bytes say nothing against it unless
            // they already give an overlong form, a surrogate or a code point past U+10FFFF.
            const auto second = i + 1 < n ? static_cast<uint8_t>(bytes[i + 1]) : 0;
            const bool bad_start =
                second != 0 && ((b == 0xE0 && second < 0xA0) || (b == 0xED && second > 0x9F) ||
                                (b == 0xF0 && second < 0x90) || (b == 0xF4 && second > 0x8F));
            r.cut = !bad_start;
            break;
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if ((follow == 2 && c < 0x800) || (follow == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
            (c >= 0xD800 && c <= 0xDFFF))
            break;
        if (c >= 0x80 && c <= 0x9F) r.c1 = true;
        i += static_cast<size_t>(follow) + 1;
    }
    r.valid = i;
    return r;
}

void append_cp437(std::string& out, std::string_view bytes) {
    for (char ch : bytes) {
        const auto code = static_cast<uint8_t>(ch);
        if (console_control(code)) {
            out += ch;
        } else {
            append_utf8(out, cp437_to_unicode(code));
        }
    }
}

// UTF-8 text with its control codes (all below 128) shown as the code page's symbols.
void append_utf8_text(std::string& out, std::string_view bytes) {
    for (char ch : bytes) {
        const auto code = static_cast<uint8_t>(ch);
        if ((code < 32 && !console_control(code)) || code == 127) {
            append_utf8(out, cp437_to_unicode(code));
        } else {
            out += ch;
        }
    }
}

}  // namespace

std::string TerminalText::convert(std::string_view piece) {
    std::string bytes = held_;
    bytes.append(piece);
    held_.clear();
    std::string out;
    out.reserve(bytes.size() * 2);
    if (!cp437_) {
        const Utf8Scan scan = scan_utf8(bytes);
        if (!scan.c1 && (scan.valid == bytes.size() || scan.cut)) {
            append_utf8_text(out, std::string_view(bytes).substr(0, scan.valid));
            held_ = bytes.substr(scan.valid);
            return out;
        }
        cp437_ = true;
    }
    append_cp437(out, bytes);
    return out;
}

std::string TerminalText::finish() {
    std::string out;
    append_cp437(out, held_);
    held_.clear();
    return out;
}

}  // namespace novex::shell
