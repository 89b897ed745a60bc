// The child's terminal on the screen model: characters, colours, scrolling, erasing.
#include "platform/process/child_screen.h"

#include <gtest/gtest.h>

#include "platform/testing/screen_compare.h"

namespace novex {
namespace {

using testing::attr;
using testing::ExpectedScreen;
using testing::SameCells;

// A screen as the editor leaves it: yellow on black everywhere, a word on row 1.
ScreenState editor_screen() {
    ExpectedScreen e(attr(14, 0));
    e.text(1, 1, "EDITOR", attr(15, 1));
    e.s.row = 3;
    e.s.column = 5;
    return e.s;
}

TEST(ChildScreenTest, PlainTextStartsAtTheCursorAndKeepsTheColoursOfItsCells) {
    ScreenState s = editor_screen();
    ChildScreen child(s, 25);
    child.feed("abc\r\nd");
    child.feed("ef\x1b[");  // a sequence cut between two reads
    child.feed("1;3H!");
    EXPECT_TRUE(child.take_changed());

    ExpectedScreen e(attr(14, 0));
    e.text(1, 1, "EDITOR", attr(15, 1));
    e.text(1, 3, "!", attr(15, 1));
    e.text(3, 5, "abc", attr(14, 0));
    e.text(4, 1, "def", attr(14, 0));
    EXPECT_TRUE(SameCells(s, e.s));
    EXPECT_EQ(std::make_pair(s.row, s.column), std::make_pair(1, 4));
    EXPECT_TRUE(s.cursor_visible);
}

TEST(ChildScreenTest, ColoursTheChildSetsBecomeAdapterAttributes) {
    struct Case {
        const char* sgr;
        uint8_t attribute;
    };
    const std::vector<Case> cases = {
        {"\x1b[31m", attr(4, 0)},         // red: adapter 4
        {"\x1b[34m", attr(1, 0)},         // blue: adapter 1
        {"\x1b[33;46m", attr(6, 3)},      // yellow is brown, cyan 3
        {"\x1b[1;34m", attr(9, 0)},       // bold brightens
        {"\x1b[93m", attr(14, 0)},        // bright yellow
        {"\x1b[5;32m", attr(2 + 16, 0)},  // blink is bit 7
        {"\x1b[102m", attr(14, 2)},       // bright backgrounds look like 0..7
        {"\x1b[7m", attr(0, 6)},          // reverse of yellow on black
        {"\x1b[38;5;196m", attr(4, 0)},   // palette colours: the nearest
        {"\x1b[38;2;0;0;170m", attr(1, 0)},
        {"\x1b[31m\x1b[0m", attr(14, 0)},  // reset: the cell's own again
        {"\x1b[44m", attr(14, 1)},         // default foreground: the cell's
    };
    for (const Case& c : cases) {
        ScreenState s = editor_screen();
        ChildScreen child(s, 25);
        child.feed(std::string(c.sgr) + "X");
        EXPECT_EQ(s.at(3, 5).ch, 'X') << c.sgr + 1;
        EXPECT_EQ(s.at(3, 5).attr, c.attribute) << c.sgr + 1;
    }
}

TEST(ChildScreenTest, CharactersBecomeCodePage437OrAMark) {
    ScreenState s = editor_screen();
    ChildScreen child(s, 25);
    child.feed("\xc3\xa9\xe2\x95\x94\xe2\x96\x88\xe2\x82\xac\xe6\xbc\xa2.");  // é ╔ █ € 漢
    const std::vector<uint8_t> expected = {0x82, 0xC9, 0xDB, '?', '?', ' ', '.'};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(s.at(3, 5 + static_cast<int>(i)).ch, expected[i]) << i;
    EXPECT_EQ(s.column, 12);
}

// What code page 437 lacks shows as the nearest ASCII text (a list's truncation mark, curly
// quotes, dashes), even where the output cuts the character; "?" only where nothing is near.
TEST(ChildScreenTest, CharactersTheCodePageLacksAsTheNearestAscii) {
    ScreenState s = editor_screen();
    ChildScreen child(s, 25);
    child.feed("JOHN\xe2\x80");
    child.feed(
        "\xa6 \xe2\x80\x9c"
        "A\xe2\x80\x99\xe2\x80\x9d \xe2\x80\x94 \xe2\x82\xac");
    const std::string expected = "JOHN... \"A'\" - ?";
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(s.at(3, 5 + static_cast<int>(i)).ch, static_cast<uint8_t>(expected[i])) << i;
}

TEST(ChildScreenTest, ScrollingCoversTheChildsRowsOnly) {
    for (int rows : {25, 24}) {
        ExpectedScreen start(attr(7, 0));
        start.text(1, 1, "one", attr(7, 0));
        start.text(2, 1, "two", attr(7, 0));
        start.text(25, 20, "bottom", attr(7, 0));
        ScreenState s = start.s;
        s.row = rows;
        s.column = 1;
        ChildScreen child(s, rows);
        child.feed("last\r\nnext");

        ExpectedScreen e(attr(7, 0));
        e.text(1, 1, "two", attr(7, 0));
        if (rows == 25) {
            e.text(24, 1, "last", attr(7, 0));
            e.text(24, 20, "bottom", attr(7, 0));
            e.text(25, 1, "next", attr(7, 0));
        } else {
            e.text(23, 1, "last", attr(7, 0));
            e.text(24, 1, "next", attr(7, 0));
            e.text(25, 20, "bottom", attr(7, 0));
        }
        EXPECT_TRUE(SameCells(s, e.s)) << rows << " rows";
        EXPECT_EQ(std::make_pair(s.row, s.column), std::make_pair(rows, 5));
    }
}

TEST(ChildScreenTest, ErasingBlanksCellsInTheirOwnColoursUnlessTheChildSetsSome) {
    ScreenState s = editor_screen();
    ChildScreen child(s, 25);
    child.feed("\x1b[2J\x1b[H\x1b[41mred\x1b[K");
    // The erase keeps each cell's colours; the red background is the child's own, and the
    // foreground it leaves at its default is that of each cell.
    ExpectedScreen e(attr(14, 0));
    e.text(1, 1, "red", attr(15, 4));
    e.blanks(1, 4, 3, attr(15, 4));
    e.blanks(1, 7, 74, attr(14, 4));
    EXPECT_TRUE(SameCells(s, e.s));
}

TEST(ChildScreenTest, AlternateScreenGivesBackWhatItCovered) {
    ScreenState s = editor_screen();
    const ScreenState before = s;
    ChildScreen child(s, 25);
    child.feed("\x1b[?1049h\x1b[2J\x1b[Hfull screen\x1b[?1049l");
    EXPECT_TRUE(SameCells(s, before));
    EXPECT_EQ(std::make_pair(s.row, s.column), std::make_pair(3, 5));
}

TEST(ChildScreenTest, AnswersQueriesAndCountsBellsAndHidesTheCursor) {
    ScreenState s = editor_screen();
    ChildScreen child(s, 25);
    child.feed("\x1b[6n\a\a\x1b[?25l");
    EXPECT_EQ(child.take_replies(), "\x1b[3;5R");
    EXPECT_EQ(child.take_bells(), 2);
    EXPECT_FALSE(s.cursor_visible);
}

}  // namespace
}  // namespace novex
