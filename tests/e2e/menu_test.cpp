// The start-up screens and the menu of the real program in a terminal of 80 x 25: the loading
// line, the title box, the whole menu screen, the empty-command warning and the full redraw
// after it, and a terminal too small to show them.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "editor/testing/menu_screen.h"
#include "platform/testing/scratch_dir.h"
#include "tests/harness/pty_session.h"

namespace novex {
namespace {

using e2e::PtySession;
using testing::ExpectedScreen;
using testing::loading_screen;
using testing::SameCells;
using testing::ScratchDir;
using testing::title_screen;

constexpr uint8_t bright_white_on_black = 0x0F;

// Waits until the whole screen is the expected one; on failure shows the rows that differ.
::testing::AssertionResult shows(PtySession& s, const ExpectedScreen& e, double seconds = 15) {
    if (s.wait_until([&](const ScreenState& now) { return bool(SameCells(now, e.s)); }, seconds))
        return ::testing::AssertionSuccess();
    return SameCells(s.screen(), e.s);
}

struct Session {
    ScratchDir dir;
    PtySession s;
    explicit Session(int rows = 25, int cols = 80)
        : s(e2e::PtyOptions{.cwd = dir.path(), .rows = rows, .cols = cols}) {}
};

// Also on a terminal that ignores the repeat string though its description has it.
TEST(StartUp, LoadingLineThenTitleBoxThenTheMenu) {
    for (const bool ignores_repeat : {false, true}) {
        SCOPED_TRACE(ignores_repeat ? "repeat ignored" : "repeat honoured");
        ScratchDir dir;
        PtySession s(e2e::PtyOptions{.cwd = dir.path(), .ignores_repeat = ignores_repeat});
        EXPECT_TRUE(shows(s, loading_screen()));
        EXPECT_FALSE(s.cursor().visible);
        EXPECT_TRUE(shows(s, title_screen()));
        EXPECT_FALSE(s.cursor().visible);

        EXPECT_TRUE(shows(s, testing::menu_screen_with_answer("")));
        const testing::TerminalCursor cursor = s.cursor();
        EXPECT_TRUE(cursor.visible);
        EXPECT_EQ(cursor.row, 21);
        EXPECT_EQ(cursor.column, 21);
        EXPECT_EQ(cursor.shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
        s.send("x\r");
        EXPECT_EQ(s.wait_exit(15), 0);
    }
}

// An answer that is no command, the empty one included, gets the warning over shaded row 8;
// the next pass draws the whole menu screen again, the warning and the answer gone.
TEST(Menu, EmptyOrUnknownCommandWarnsThenRedrawsEverything) {
    Session run;
    PtySession& s = run.s;
    ASSERT_TRUE(shows(s, testing::menu_screen_with_answer("")));
    for (const std::string answer : {"", "EX", " E"}) {
        SCOPED_TRACE("answer \"" + answer + "\"");
        s.send(answer);
        ASSERT_TRUE(shows(s, testing::menu_screen_with_answer(answer)));
        s.send("\r");
        ExpectedScreen warned = testing::menu_screen_with_answer(answer);
        warned.text(8, 1, "YOU PRESSED ENTER WITHOUT ANY COMMAND!  TRY AGAIN...",
                    bright_white_on_black);
        EXPECT_TRUE(shows(s, warned));
        EXPECT_EQ(s.cursor().row, 9);
        EXPECT_EQ(s.cursor().column, 1);

        EXPECT_TRUE(shows(s, testing::menu_screen_with_answer("")));
        EXPECT_EQ(s.cursor().row, 21);
        EXPECT_EQ(s.cursor().column, 21);
    }
    s.send("x\r");
    EXPECT_EQ(s.wait_exit(15), 0);
}

// On a pseudo-terminal Ctrl-S and Ctrl-Q are keys, whatever flow control the line had at start
// (a pty starts with it on): line input shows them as the characters of their codes.
TEST(Menu, CtrlSAndCtrlQAreKeysOnAPseudoTerminal) {
    Session run;
    PtySession& s = run.s;
    ASSERT_TRUE(shows(s, testing::menu_screen_with_answer("")));
    s.send(
        "a\x13"
        "b\x11");
    EXPECT_TRUE(shows(s, testing::menu_screen_with_answer("a\x13"
                                                          "b\x11")));
    s.send(
        "\x7f\x7f\x7f\x7f"
        "x\r");
    EXPECT_EQ(s.wait_exit(15), 0);
}

// Smaller than 80 x 24: a plain notice until the terminal is resized, then the screen.
TEST(Menu, TooSmallTerminalShowsANoticeUntilResized) {
    Session run(20, 70);
    PtySession& s = run.s;
    EXPECT_TRUE(s.wait_for(1, 1, "Please make this terminal at least 80 columns wide", 15));
    s.resize(25, 80);
    EXPECT_TRUE(shows(s, testing::menu_screen_with_answer("")));
    EXPECT_TRUE(s.cursor().visible);
    s.send("x\r");
    EXPECT_EQ(s.wait_exit(15), 0);
}

// Keys typed while the notice stands in the screen's place would land in a field unseen: each
// is dropped with the bell, and the screen comes back as it was.
TEST(Menu, KeysTypedUnderTheNoticeAreDroppedWithTheBell) {
    Session run;
    PtySession& s = run.s;
    ASSERT_TRUE(shows(s, testing::menu_screen_with_answer("")));
    s.resize(24, 79);
    ASSERT_TRUE(s.wait_for(1, 1, "Please make this terminal at least 80 columns wide", 15));
    const int bells = s.bells();
    s.send("XYZ\r");
    EXPECT_TRUE(s.wait_bells(bells + 4, 15));
    s.resize(25, 80);
    EXPECT_TRUE(shows(s, testing::menu_screen_with_answer("")));
    s.send("x\r");
    EXPECT_EQ(s.wait_exit(15), 0);
}

// What reaches the terminal: from the start to the first prompt, one menu pass drawn over the
// last, one typed character. The figures are reported; the bounds only catch a display that
// has stopped sending changes alone.
TEST(Menu, BytesSentToTheTerminal) {
    Session run;
    PtySession& s = run.s;
    ASSERT_TRUE(shows(s, testing::menu_screen_with_answer("")));
    const size_t to_prompt = s.output_bytes();

    std::string typed;
    size_t per_char = 0;
    for (char c : std::string("ABC")) {
        const size_t before = s.output_bytes();
        typed += c;
        s.send(std::string(1, c));
        ASSERT_TRUE(shows(s, testing::menu_screen_with_answer(typed)));
        per_char = std::max(per_char, s.output_bytes() - before);
    }
    // Esc blanks the line in the prompt's colours; Enter then gives the empty answer.
    s.send("\x1b");
    ASSERT_TRUE(shows(s, testing::menu_screen_with_answer("   ")));
    s.send("\r");
    ExpectedScreen warned = testing::menu_screen_with_answer("   ");
    warned.text(8, 1, "YOU PRESSED ENTER WITHOUT ANY COMMAND!  TRY AGAIN...",
                bright_white_on_black);
    ASSERT_TRUE(shows(s, warned));
    const size_t before_pass = s.output_bytes();
    ASSERT_TRUE(shows(s, testing::menu_screen_with_answer("")));
    const size_t menu_pass = s.output_bytes() - before_pass;

    std::cout << "bytes to the first prompt: " << to_prompt << "\n"
              << "bytes of a menu pass after the warning: " << menu_pass << "\n"
              << "bytes per typed character (most): " << per_char << "\n";
    RecordProperty("bytes_to_first_prompt", static_cast<int>(to_prompt));
    RecordProperty("bytes_menu_pass", static_cast<int>(menu_pass));
    RecordProperty("bytes_per_typed_character", static_cast<int>(per_char));
    EXPECT_LT(per_char, 16u);
    EXPECT_LT(menu_pass, 400u);
    s.send("x\r");
    EXPECT_EQ(s.wait_exit(15), 0);
}

}  // namespace
}  // namespace novex
