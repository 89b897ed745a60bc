// Text files for the terminal: the end-of-file mark, UTF-8 as it is, code page 437 converted.
#include "shell/terminal_text.h"

#include <gtest/gtest.h>

namespace novex::shell {
namespace {

TEST(TerminalTextTest, TextEndsAtTheFirstEndOfFileMark) {
    EXPECT_EQ(before_end_of_file("abc\r\n\x1a"
                                 "after\x1a"),
              "abc\r\n");
    EXPECT_EQ(before_end_of_file("no mark"), "no mark");
    EXPECT_EQ(before_end_of_file("\x1a"), "");
}

TEST(TerminalTextTest, Utf8IsToldFromOtherBytes) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"plain ASCII\r\n", true},
        {"h\xc3\xa9llo \xe2\x95\x94 \xf0\x9f\x93\xbb", true},
        {"\x82t\x82", false},         // code page 437 "été"
        {"\xc9\xcd\xcd\xbb", false},  // a box top edge in code page 437
        {"\xc3", false},              // cut short
        {"\xc0\xaf", false},          // overlong
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false},  // past U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(TerminalTextTest, CodePage437BecomesItsCharactersAndLineControlsStay) {
    EXPECT_EQ(cp437_as_utf8("\x82t\xe9\r\n"), "\xc3\xa9t\xce\x98\r\n");
    EXPECT_EQ(cp437_as_utf8("\xc9\xcd\xbb\t\x07\x08"),
              "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\t\x07\x08");
    EXPECT_EQ(cp437_as_utf8("\x01\x1b\x7f"), "\xe2\x98\xba\xe2\x86\x90\xe2\x8c\x82");
    // What is UTF-8 already stays as it is; anything else is read as code page 437.
    EXPECT_EQ(for_terminal("h\xc3\xa9llo"), "h\xc3\xa9llo");
    EXPECT_EQ(for_terminal("\x82"), "\xc3\xa9");
}

}  // namespace
}  // namespace novex::shell
