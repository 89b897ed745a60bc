/*
 * Builds the table that pairs the byte strings in the loaded terminfo entry with Key values. A
 * fixed list of capability names is looked up first, then a loop covers the higher function keys;
 * both pass one filter, so a key the entry lacks adds no row. The lookups depend on the global
 * cur_term, so a description must be loaded before the call.
 */
#include "platform/terminal/terminfo_keys.h"

#include <term.h>

#include <string>

namespace novex {

namespace {

struct Capability {
    const char* name;
    Key key;
};

using EK = ExtendedKey;

// The kent row gives plain ASCII 13, carriage return, not an extended key.
const Capability capabilities[] = {
    {"kcuu1", Key::ext(EK::Up)},
    {"kcud1", Key::ext(EK::Down)},
    {"kcub1", Key::ext(EK::Left)},
    {"kcuf1", Key::ext(EK::Right)},
    {"khome", Key::ext(EK::Home)},
    {"kend", Key::ext(EK::End)},
    {"kich1", Key::ext(EK::Insert)},
    {"kdch1", Key::ext(EK::Delete)},
    {"kpp", Key::ext(EK::PageUp)},
    {"knp", Key::ext(EK::PageDown)},
    {"kf1", Key::ext(EK::F1)},
    {"kf2", Key::ext(EK::F2)},
    {"kf3", Key::ext(EK::F3)},
    {"kf4", Key::ext(EK::F4)},
    {"kf5", Key::ext(EK::F5)},
    {"kf6", Key::ext(EK::F6)},
    {"kf7", Key::ext(EK::F7)},
    {"kf8", Key::ext(EK::F8)},
    {"kf9", Key::ext(EK::F9)},
    {"kf10", Key::ext(EK::F10)},
    {"kf11", Key::ext(EK::F11)},
    {"kf12", Key::ext(EK::F12)},
    {"kLFT5", Key::ext(EK::CtrlLeft)},
    {"kRIT5", Key::ext(EK::CtrlRight)},
    {"kHOM5", Key::ext(EK::CtrlHome)},
    {"kEND5", Key::ext(EK::CtrlEnd)},
    {"kPRV5", Key::ext(EK::CtrlPageUp)},
    {"kNXT5", Key::ext(EK::CtrlPageDown)},
    {"kent", Key::ascii(13)},
    {"kcbt", Key::ext(EK::Other)},
};

}  // namespace

std::vector<KeyString> terminfo_key_strings() {
    if (cur_term == nullptr) return {};
    std::vector<KeyString> table;
    auto add = [&](const char* name, Key key) {
        const char* s = tigetstr(name);
        // tigetstr returns null for an absent string and -1 cast to a pointer for a name that is
        // no string capability, so both are ruled out before s is read.
        if (s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0')
            table.push_back({s, key});
    };
    for (const auto& c : capabilities) add(c.name, c.key);
    // F13 to F63: Shift, Ctrl, Ctrl-Shift, Alt ... with F1 to F12.
    for (int n = 13; n <= 63; ++n)
        add(("kf" + std::to_string(n)).c_str(), Key::ext(EK::ShiftedFunction));
    return table;
}

}  // namespace novex
