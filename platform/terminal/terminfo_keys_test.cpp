/*
 * Checks the table as TerminalCaps::load delivers it, first by looking for exact pairs of bytes
 * and key from the xterm entry, then by decoding input with it; an unknown terminal name must give
 * no keys.
 */
#include "platform/terminal/terminfo_keys.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/terminal/terminal_caps.h"

namespace novex {
namespace {

// The keys come from the one reading of the description that the display's strings come from.
TEST(TerminfoKeys, XtermEntryFeedsTheDecoder) {
    const TerminalCaps caps = TerminalCaps::load("xterm");
    ASSERT_TRUE(caps.fallback_reason.empty()) << "no terminfo entry for xterm";
    const std::vector<KeyString>& table = caps.keys;
    auto has = [&](const std::string& bytes, Key key) {
        return std::any_of(table.begin(), table.end(),
                           [&](const KeyString& k) { return k.bytes == bytes && k.key == key; });
    };
    EXPECT_TRUE(has("\x1bOA", Key::ext(ExtendedKey::Up)));
    EXPECT_TRUE(has("\x1bOH", Key::ext(ExtendedKey::Home)));
    EXPECT_TRUE(has("\x1b[3~", Key::ext(ExtendedKey::Delete)));
    EXPECT_TRUE(has("\x1bOP", Key::ext(ExtendedKey::F1)));
    EXPECT_TRUE(has("\x1b[1;5D", Key::ext(ExtendedKey::CtrlLeft)));
    // This row comes from the loop past F12, where n = 13 looks up kf13.
    EXPECT_TRUE(has("\x1b[1;2P", Key::ext(ExtendedKey::ShiftedFunction)));

    KeyDecoder decoder(table);
    // Both sequences arrive in one feed, so the decoder must split them itself: three bytes for
    // Up, then six for CtrlHome.
    decoder.feed("\x1bOA\x1b[1;5H", 0);
    EXPECT_EQ(decoder.next(0), Key::ext(ExtendedKey::Up));
    EXPECT_EQ(decoder.next(0), Key::ext(ExtendedKey::CtrlHome));
}

TEST(TerminfoKeys, NoneWithoutADescription) {
    EXPECT_TRUE(TerminalCaps::load("novex-unknown-term").keys.empty());
}

}  // namespace
}  // namespace novex
