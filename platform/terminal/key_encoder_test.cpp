// Keys typed ahead of a child, as bytes: the decoder reads each back as the key it was.
#include "platform/terminal/key_encoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/terminal/key_decoder.h"

namespace novex {
namespace {

using EK = ExtendedKey;

TEST(KeyEncoder, EveryKeyWithBytesDecodesBackToItself) {
    std::vector<Key> keys;
    for (int c = 1; c < 256; ++c)
        if (c != 27 && c != 26 && c != 8 && c != 127)
            keys.push_back(Key::ascii(static_cast<uint8_t>(c)));
    for (EK k :
         {EK::Up,       EK::Down,     EK::Left,       EK::Right,        EK::Home,     EK::End,
          EK::PageUp,   EK::PageDown, EK::Insert,     EK::Delete,       EK::CtrlLeft, EK::CtrlRight,
          EK::CtrlHome, EK::CtrlEnd,  EK::CtrlPageUp, EK::CtrlPageDown, EK::F1,       EK::F2,
          EK::F3,       EK::F4,       EK::F5,         EK::F6,           EK::F7,       EK::F8,
          EK::F9,       EK::F10,      EK::F11,        EK::F12})
        keys.push_back(Key::ext(k));
    for (const Key& key : keys) {
        KeyDecoder decoder;
        decoder.feed(key_bytes(key, '\x7f'), 0);
        const std::optional<Key> back = decoder.next(0);
        ASSERT_TRUE(back.has_value()) << int(key.extended) << " " << int(key.code);
        EXPECT_EQ(*back, key) << int(key.extended) << " " << int(key.code);
        EXPECT_FALSE(decoder.next(0).has_value());
    }
}

TEST(KeyEncoder, BackspaceIsTheChildsEraseAndKeysWithoutBytesGiveNothing) {
    EXPECT_EQ(key_bytes(Key::ascii(8), '\x7f'), "\x7f");
    EXPECT_EQ(key_bytes(Key::ascii(8), '\b'), "\b");
    EXPECT_EQ(key_bytes(Key::ascii(0x82), '\x7f'), "\xc3\xa9");  // é
    for (EK k : {EK::AltLetter, EK::ShiftedFunction, EK::Modifier, EK::Lock, EK::Break,
                 EK::PauseKey, EK::PrintEcho, EK::Other})
        EXPECT_EQ(key_bytes(Key::ext(k), '\x7f'), "") << int(k);
}

}  // namespace
}  // namespace novex
