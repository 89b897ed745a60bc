#include "platform/terminal/key_encoder.h"

#include <utility>

#include "platform/cp437.h"
#include "platform/text_encoding.h"

namespace novex {

namespace {

using EK = ExtendedKey;

constexpr std::pair<EK, const char*> sequences[] = {
    {EK::Up, "\x1b[A"},
    {EK::Down, "\x1b[B"},
    {EK::Right, "\x1b[C"},
    {EK::Left, "\x1b[D"},
    {EK::Home, "\x1b[H"},
    {EK::End, "\x1b[F"},
    {EK::PageUp, "\x1b[5~"},
    {EK::PageDown, "\x1b[6~"},
    {EK::Insert, "\x1b[2~"},
    {EK::Delete, "\x1b[3~"},
    {EK::CtrlLeft, "\x1b[1;5D"},
    {EK::CtrlRight, "\x1b[1;5C"},
    {EK::CtrlHome, "\x1b[1;5H"},
    {EK::CtrlEnd, "\x1b[1;5F"},
    {EK::CtrlPageUp, "\x1b[5;5~"},
    {EK::CtrlPageDown, "\x1b[6;5~"},
    {EK::F1, "\x1bOP"},
    {EK::F2, "\x1bOQ"},
    {EK::F3, "\x1bOR"},
    {EK::F4, "\x1bOS"},
    {EK::F5, "\x1b[15~"},
    {EK::F6, "\x1b[17~"},
    {EK::F7, "\x1b[18~"},
    {EK::F8, "\x1b[19~"},
    {EK::F9, "\x1b[20~"},
    {EK::F10, "\x1b[21~"},
    {EK::F11, "\x1b[23~"},
    {EK::F12, "\x1b[24~"},
};

}  // namespace

std::string key_bytes(const Key& key, char erase) {
    if (key.is_ascii()) {
        if (key.code == 8) return std::string(1, erase);
        if (key.code < 128) return std::string(1, static_cast<char>(key.code));
        return utf8_of(cp437_to_unicode(key.code));
    }
    for (const auto& [k, bytes] : sequences)
        if (k == key.extended) return bytes;
    return "";
}

}  // namespace novex
