// The Winlink message's texts.
#include "log/forms/winlink_message.h"

#include <algorithm>
#include <cstdio>

#include "log/forms/radiogram.h"
#include "platform/cp437.h"
#include "platform/text_encoding.h"
#include "record/text_groups.h"

namespace novex {

std::string winlink_subject(const LogRecord& record) {
    const MessageForm& f = record.form();
    std::string subject = "NR";
    append_groups(subject, f.message_number);
    append_groups(subject, radiogram_precedence(f.priority));
    append_groups(subject, f.city);
    append_groups(subject, f.state);
    return subject;
}

CarriedText carried_text(std::string_view cp437) {
    CarriedText carried;
    for (char byte : cp437) {
        const auto code = static_cast<uint8_t>(byte);
        if (byte == '\n') {
            carried.utf8 += '\n';
            continue;
        }
        const char32_t c = cp437_to_unicode(code);
        // ISO-8859-1 is the first 256 code points; its C1 controls are nothing code page 437
        // maps to, and its C0 controls only stand for code 0, shown as a blank.
        if (c >= 0x20 && c <= 0xFF && !(c >= 0x7F && c < 0xA0)) {
            append_utf8(carried.utf8, c);
            continue;
        }
        carried.utf8 += code == 0 ? ' ' : cp437_to_ascii(code);
        if (code != 0 && std::find(carried.uncarried.begin(), carried.uncarried.end(), code) ==
                             carried.uncarried.end())
            carried.uncarried.push_back(code);
    }
    return carried;
}

std::vector<std::string> uncarried_utf8(std::string_view utf8) {
    std::vector<std::string> uncarried;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        size_t length = lead < 0x80    ? 1
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 0;
        bool whole = length > 0 && i + length <= utf8.size();
        for (size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<uint8_t>(utf8[i + k]) & 0xC0) == 0x80;
        if (!whole) length = 1;
        // Two-byte sequences led by C2 or C3 are U+0080 to U+00FF, all ISO-8859-1 holds
        // beyond ASCII.
        const bool carried = whole && (length == 1 || (length == 2 && lead <= 0xC3));
        const std::string c(utf8.substr(i, length));
        if (!carried && std::find(uncarried.begin(), uncarried.end(), c) == uncarried.end())
            uncarried.push_back(c);
        i += length;
    }
    return uncarried;
}

std::optional<std::string> address_fault(std::string_view address) {
    if (address.empty()) return "an empty address";
    if (address.front() == '-') return "an address cannot begin with '-'";
    for (char c : address) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 0x7F) return "an address holds no blanks or control characters";
        if (c == ',' || c == ';') return "one address to each --to or --cc";
    }
    const size_t at = address.find('@');
    if (at != std::string_view::npos &&
        (at == 0 || at + 1 == address.size() || address.find('@', at + 1) != std::string::npos))
        return "an address holds one '@' between a name and a place";
    return std::nullopt;
}

std::optional<std::string> subject_fault(std::string_view subject) {
    for (char c : subject) {
        const auto u = static_cast<unsigned char>(c);
        if (u < ' ' || u == 0x7F) return "a subject is one line without control characters";
    }
    return std::nullopt;
}

std::string message_digest(std::string_view message_number, std::string_view text) {
    // 64-bit FNV-1a over the number, a separator no number holds, and the text.
    uint64_t h = 0xcbf29ce484222325ull;
    const auto mix = [&](std::string_view bytes) {
        for (char c : bytes) {
            h ^= static_cast<uint8_t>(c);
            h *= 0x100000001b3ull;
        }
    };
    mix(ascii_upper(std::string(message_number)));
    mix(std::string_view("\n\0", 2));
    mix(text);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

}  // namespace novex
