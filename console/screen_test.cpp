// The screen model: new lines, wrap pending, the room check, zones and scrolling.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/testing/fakes.h"
#include "platform/testing/screen_compare.h"

namespace novex {
namespace {

using testing::attr;
using testing::ExpectedScreen;
using testing::SameCells;

struct ScreenTest : ::testing::Test {
    testing::FakeMachine fake;
    Console console{fake.machine()};
    void SetUp() override { console.clear_screen(); }
    std::pair<int, int> cursor() const { return {console.screen().row, console.screen().column}; }
};

TEST_F(ScreenTest, SeventeenFullRowsFromRowFiveScrollNothing) {
    console.set_colors(3, 0);
    console.locate(5, 1);
    for (int i = 0; i < 17; ++i) console.print_text(Text(80, 'x'), PrintEnd::NewLine);
    EXPECT_EQ(cursor(), std::make_pair(22, 1));
    ExpectedScreen e;
    for (int r = 5; r <= 21; ++r) e.text(r, 1, Text(80, 'x'), attr(3, 0));
    EXPECT_TRUE(SameCells(console.screen(), e.s));
}

TEST_F(ScreenTest, FullRowWithStayLeavesWrapPendingThenWrapsOnNextCharacter) {
    console.locate(3, 1);
    console.print_text(Text(80, 'a'), PrintEnd::Stay);
    EXPECT_EQ(cursor(), std::make_pair(3, 81));
    console.print_text("b", PrintEnd::Stay);
    EXPECT_EQ(cursor(), std::make_pair(4, 2));
    EXPECT_EQ(console.screen().at(4, 1).ch, 'b');
}

TEST_F(ScreenTest, RoomCheckMovesATextThatDoesNotFitToTheNextRow) {
    console.locate(5, 70);
    console.print_text(Text(20, 'r'), PrintEnd::Stay);
    EXPECT_EQ(cursor(), std::make_pair(6, 21));
    EXPECT_EQ(console.screen().at(5, 70).ch, ' ');
    console.locate(10, 1);
    console.print_text(Text(100, 'l'), PrintEnd::Stay);
    EXPECT_EQ(cursor(), std::make_pair(11, 21));
}

TEST_F(ScreenTest, NewLineOnRows24And25ScrollsTheTextWindowOnly) {
    console.locate(1, 1);
    console.print_text("top", PrintEnd::Stay);
    console.locate(2, 1);
    console.print_text("second", PrintEnd::Stay);
    console.locate(25, 1);
    console.print_text("bottom", PrintEnd::Stay);
    console.set_colors(15, 1);
    console.locate(24, 1);
    console.print_text("last", PrintEnd::NewLine);
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
    ExpectedScreen e;
    e.text(1, 1, "second", 0x07).text(23, 1, "last", attr(15, 1)).blanks(24, 1, 80, attr(15, 1));
    e.text(25, 1, "bottom", 0x07);
    EXPECT_TRUE(SameCells(console.screen(), e.s));
    console.locate(25, 10);
    console.print_text("", PrintEnd::NewLine);
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
    EXPECT_EQ(console.screen().at(22, 1).ch, 'l');
}

TEST_F(ScreenTest, NextZoneTable) {
    struct Case {
        int from;
        int row_after, column_after;
    } cases[] = {{1, 5, 15},  {14, 5, 15}, {15, 5, 29}, {42, 5, 43},
                 {56, 5, 57}, {57, 6, 1},  {80, 6, 1}};
    for (const Case& c : cases) {
        console.locate(5, c.from);
        console.print_text("", PrintEnd::NextZone);
        EXPECT_EQ(cursor(), std::make_pair(c.row_after, c.column_after)) << "from " << c.from;
    }
    console.locate(5, 1);
    console.print_text(Text(80, 'z'), PrintEnd::NextZone);
    EXPECT_EQ(cursor(), std::make_pair(6, 1));
}

TEST_F(ScreenTest, ClearScreenUsesCurrentColoursAndHomesTheCursor) {
    console.set_colors(15, 1);
    console.locate(7, 7);
    console.clear_screen();
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
    EXPECT_TRUE(SameCells(console.screen(), ExpectedScreen(attr(15, 1)).s));
}

TEST_F(ScreenTest, AttributeByteHasBlinkBackgroundModuloEightAndForeground) {
    console.set_colors(30, 12);
    EXPECT_EQ(console.attribute(), 0x80 | (4 << 4) | 14);
}

TEST_F(ScreenTest, LocateArgumentRules) {
    console.locate(25, 1);
    EXPECT_EQ(cursor(), std::make_pair(25, 1));
    console.locate(std::nullopt, std::nullopt, 1, 4);
    EXPECT_TRUE(console.screen().cursor_visible);
    EXPECT_EQ(console.screen().start_line, 4);
    EXPECT_EQ(console.screen().stop_line, 4);
}

TEST_F(ScreenTest, IllegalArgumentsEndWithIllegalFunctionCall) {
    std::vector<std::function<void(Console&)>> calls = {
        [](Console& c) { c.locate(26, 1); },
        [](Console& c) { c.locate(0, 1); },
        [](Console& c) { c.locate(1, 0); },
        [](Console& c) { c.locate(1, 81); },
        [](Console& c) { c.locate(1, 1, 2); },
        [](Console& c) { c.locate(1, 1, 1, 32, 7); },
        [](Console& c) { c.locate(1, 1, 1, std::nullopt, 7); },
        [](Console& c) { c.set_colors(std::nullopt, std::nullopt); },
        [](Console& c) { c.set_colors(32, 0); },
        [](Console& c) { c.set_colors(1, 16); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        testing::FakeMachine f;
        Console c{f.machine()};
        f.system.out_redirected = true;  // the report on standard output, and no closing wait
        c.start_up();
        EXPECT_THROW(calls[i](c), ProgramExit) << "call " << i;
        EXPECT_NE(f.system.stdout_bytes.find("Illegal function call"), std::string::npos)
            << "call " << i;
    }
}

}  // namespace
}  // namespace novex
