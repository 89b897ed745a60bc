// Text files for the terminal: UTF-8 as it is, code page 437 converted, the console's controls
// kept and every other control code a symbol, whatever the pieces the file comes in.
#include "shell/terminal_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace novex::shell {
namespace {

using namespace std::string_literals;

std::string whole(const std::string& bytes) {
    TerminalText t;
    std::string shown = t.convert(bytes);
    return shown + t.finish();
}

TEST(TerminalTextTest, TextIsShownAsCharactersAndOnlyTheConsolesControlsAct) {
    struct Case {
        std::string bytes;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"plain ASCII\r\n", "plain ASCII\r\n"},
        {"h\xc3\xa9llo \xe2\x95\x94 \xf0\x9f\x93\xbb",
         "h\xc3\xa9llo \xe2\x95\x94 \xf0\x9f\x93\xbb"},
        // Carriage return, line feed, tab, bell and backspace act; every other control is its
        // symbol, in UTF-8 text as in code page 437 text: form feed, escape, the house.
        {"a\tb\x07\x08\r\n", "a\tb\x07\x08\r\n"},
        {"\x01\x0c\x1b[2J\x7f\x00"s, "\xe2\x98\xba\xe2\x99\x80\xe2\x86\x90[2J\xe2\x8c\x82 "},
        {"\x82t\x82\x0c", "\xc3\xa9t\xc3\xa9\xe2\x99\x80"},  // code page 437 "été"
        {"\xc9\xcd\xbb\t\x07", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\t\x07"},
        {"\x82t\xe9\r\n", "\xc3\xa9t\xce\x98\r\n"},
        // Not UTF-8, so code page 437 throughout, the UTF-8-looking pair included.
        {"\xc3\xa9 \x82", "\xe2\x94\x9c\xe2\x8c\x90 \xc3\xa9"},
        {"\xc3", "\xe2\x94\x9c"},                                      // cut short
        {"\xc0\xaf", "\xe2\x94\x94\xc2\xbb"},                          // overlong
        {"\xed\xa0\x80", "\xcf\x86\xc3\xa1\xc3\x87"},                  // a surrogate
        {"\xf4\x90\x80\x80", "\xe2\x8c\xa0\xc3\x89\xc3\x87\xc3\x87"},  // past U+10FFFF
        // A C1 control in UTF-8 form (U+009B, the one-byte CSI) is not taken as text.
        {"\xc2\x9b"
         "2J",
         "\xe2\x94\xac\xc2\xa2"
         "2J"},
    };
    for (const Case& c : cases) EXPECT_EQ(whole(c.bytes), c.shown) << c.bytes;
}

TEST(TerminalTextTest, PiecesGiveWhatTheWholeGives) {
    const std::vector<std::string> files = {
        "h\xc3\xa9llo \xe2\x95\x94 \xf0\x9f\x93\xbb end\x1b",
        "ascii \xe2\x95\x94\xe2",  // cut short at the very end
    };
    for (const std::string& file : files) {
        for (size_t cut = 0; cut <= file.size(); ++cut) {
            TerminalText t;
            std::string shown = t.convert(file.substr(0, cut));
            shown += t.convert(file.substr(cut));
            shown += t.finish();
            EXPECT_EQ(shown, whole(file)) << cut;
        }
    }
}

TEST(TerminalTextTest, OnceAPieceIsNotUtf8TheRestIsCodePage437) {
    TerminalText t;
    EXPECT_EQ(t.convert("\xc3\xa9"), "\xc3\xa9");
    EXPECT_EQ(t.convert("\x82"), "\xc3\xa9");
    EXPECT_EQ(t.convert("\xc3\xa9"), "\xe2\x94\x9c\xe2\x8c\x90");
    EXPECT_EQ(t.finish(), "");
}

}  // namespace
}  // namespace novex::shell
