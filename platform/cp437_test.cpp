#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace novex {
namespace {

TEST(Cp437, EveryCodeRoundTripsExceptZero) {
    for (int code = 1; code < 256; ++code) {
        auto back = cp437_from_unicode(cp437_to_unicode(static_cast<uint8_t>(code)));
        ASSERT_TRUE(back.has_value()) << code;
        EXPECT_EQ(*back, code);
    }
    EXPECT_EQ(cp437_from_unicode(U' '), 32);
}

TEST(Cp437, BoxAndShadeCharactersOfTheMenu) {
    EXPECT_EQ(cp437_to_unicode(201), U'\u2554');
    EXPECT_EQ(cp437_to_unicode(205), U'\u2550');
    EXPECT_EQ(cp437_to_unicode(176), U'\u2591');
    EXPECT_EQ(cp437_to_unicode(219), U'\u2588');
    EXPECT_EQ(cp437_to_unicode(1), U'\u263A');
    EXPECT_FALSE(cp437_from_unicode(U'\u20AC').has_value());  // the euro sign has no code
}

}  // namespace
}  // namespace novex
