#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace novex {
namespace {

TEST(TextEncoding, Utf8OfEveryLength) {
    EXPECT_EQ(utf8_of(U'A'), "A");
    EXPECT_EQ(utf8_of(U'\u00E9'), "\xC3\xA9");
    EXPECT_EQ(utf8_of(U'\u2592'), "\xE2\x96\x92");
    EXPECT_EQ(utf8_of(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

TEST(TextEncoding, ColourOrdersExchanged) {
    // Adapter: 1 blue, 2 green, 4 red; ANSI: 1 red, 2 green, 4 blue; bright kept.
    constexpr int ansi_of_pc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int pc = 0; pc < 16; ++pc) {
        EXPECT_EQ(ansi_pc_colour(pc), ansi_of_pc[pc]) << pc;
        EXPECT_EQ(ansi_pc_colour(ansi_of_pc[pc]), pc) << pc;
    }
}

TEST(TextEncoding, UpperCaseOnlyAToZ) {
    EXPECT_EQ(ascii_upper(std::string("az{`@[\x81\xE1 9")), "AZ{`@[\x81\xE1 9");
}

}  // namespace
}  // namespace novex
