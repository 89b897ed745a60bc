// Texts: upper-casing only a to z, exact equality, concatenation.
#include "console/text.h"

#include <gtest/gtest.h>

namespace novex {
namespace {

TEST(TextTest, ToUpperChangesOnlySmallLettersAToZ) {
    Text every_code;
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int c = 0; c < 256; ++c) every_code += static_cast<char>(c);
    const Text upper = to_upper(every_code);
    ASSERT_EQ(upper.size(), 256u);
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        const int expected = (c >= 'a' && c <= 'z') ? c - 32 : c;
        // Without the cast to uint8_t, a platform with signed char would read code 200 as -56 and
        // fail from 128 on.
        EXPECT_EQ(static_cast<uint8_t>(upper[static_cast<size_t>(c)]), expected);
    }
    EXPECT_EQ(to_upper("\x84x"), "\x84X");  // a small a with diaeresis stays as it is
    EXPECT_EQ(to_upper(""), "");
    // The explicit length keeps the zero code and the d after it; a bare literal would end at the
    // e.
    EXPECT_EQ(to_upper(Text("e\0d", 3)), Text("E\0D", 3));
}

TEST(TextTest, EqualityIsExact) {
    struct Case {
        Text a, b;
        bool equal;
    } cases[] = {
        {"N", "N", true},        {"N", "n", false},
        {"N", "N ", false},      {"N", "NO", false},
        {"", "", true},          {"", " ", false},
        {" N", "N", false},      {"END", "END", true},
        {"\x84", "\x8e", false}, {Text("a\0", 2), "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + "|" + c.b);
        EXPECT_EQ(equal(c.a, c.b), c.equal);
        // Swapping the operands checks that a shorter text differs from a longer one whichever
        // comes first.
        EXPECT_EQ(equal(c.b, c.a), c.equal);
    }
    EXPECT_TRUE(equal(to_upper("e"), "E"));
    EXPECT_FALSE(equal(to_upper("e "), "E"));
}

TEST(TextTest, ConcatenationKeepsBothWhole) {
    EXPECT_EQ(concat("AB", "CD"), "ABCD");
    EXPECT_EQ(concat("", ""), "");
    EXPECT_EQ(concat("A ", ""), "A ");
    EXPECT_EQ(concat("", " B"), " B");
    // Two texts of 255 codes give 510, so a result cut off at 255 would fail here.
    const Text long_a(255, 'a'), long_b(255, '\xff');
    const Text joined = concat(long_a, long_b);
    EXPECT_EQ(joined.size(), 510u);
    EXPECT_EQ(joined, long_a + long_b);
    EXPECT_EQ(concat(Text("\0", 1), Text("\0", 1)), Text("\0\0", 2));
}

}  // namespace
}  // namespace novex
