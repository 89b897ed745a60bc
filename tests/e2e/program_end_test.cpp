// The ends of the real program at the menu: Ctrl-C typed and Ctrl-Break as SIGINT, with standard
// output on the terminal and redirected to a file, and SIGTERM and SIGHUP. Every end leaves the
// last screen as it was and the terminal's modes as they were before the program started.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "editor/testing/menu_screen.h"
#include "platform/testing/scratch_dir.h"
#include "tests/e2e/reliability_rig.h"
#include "tests/harness/pty_session.h"

namespace novex {
namespace {

using e2e::PtyOptions;
using e2e::PtySession;
using testing::ExpectedScreen;
using testing::SameCells;
using testing::ScratchDir;

constexpr const char* hit_any_key = "Hit any key to return to system";

// The program run from a shell that notes the terminal's modes (`stty -g` on the pty) before
// the program starts and after it has ended.
PtyOptions noting_modes(const ScratchDir& dir, bool stdout_to_file = false) {
    PtyOptions o = e2e::reliability::noting_modes(dir.path());
    if (stdout_to_file) o.stdout_path = dir.file("out.txt");
    return o;
}

using e2e::reliability::program_pid;

// Waits until the whole screen is the expected one; on failure shows the rows that differ.
::testing::AssertionResult shows(PtySession& s, const ScreenState& expected, double seconds = 15) {
    if (s.wait_until([&](const ScreenState& now) { return bool(SameCells(now, expected)); },
                     seconds))
        return ::testing::AssertionSuccess();
    return SameCells(s.screen(), expected);
}

// The menu with "ab" typed at the prompt, the cursor after it.
ScreenState menu_with_two_letters(PtySession& s) {
    EXPECT_TRUE(s.wait_for(21, 1, "ENTER YOUR COMMAND: ", 20)) << "no menu";
    EXPECT_TRUE(
        s.wait_until([](const ScreenState& now) { return now.row == 21 && now.column == 21; }, 10));
    s.send("ab");
    const ScreenState typed = testing::menu_screen_with_answer("ab").s;
    EXPECT_TRUE(shows(s, typed));
    EXPECT_TRUE(
        s.wait_until([](const ScreenState& now) { return now.row == 21 && now.column == 23; }, 10));
    return typed;
}

// Characters written over a screen in the colours already there.
// The screen as the program leaves it: from `row` down erased in the terminal's own colours,
// where the shell's prompt goes.
ScreenState erased_from(ScreenState screen, int row) {
    for (int r = row; r <= screen_rows; ++r)
        for (int c = 1; c <= screen_columns; ++c) screen.at(r, c) = Cell{' ', 0x07};
    return screen;
}

ScreenState written_over(ScreenState screen, int row, int col, const std::string& text) {
    for (char c : text) screen.at(row, col++).ch = static_cast<uint8_t>(c);
    return screen;
}

enum class BreakBy { CtrlC, Sigint };

class EndByBreak : public ::testing::TestWithParam<BreakBy> {};

TEST_P(EndByBreak, BreakAfterTheTypedTextThenTheWaitOnTheNextRowThenStatusZero) {
    ScratchDir dir;
    PtySession s(noting_modes(dir));
    const ScreenState typed = menu_with_two_letters(s);
    if (GetParam() == BreakBy::CtrlC) {
        s.send("\x03");
    } else {
        const pid_t novex = program_pid(s.pid());
        ASSERT_GT(novex, 0);
        kill(novex, SIGINT);
    }

    const ScreenState waiting =
        written_over(written_over(typed, 21, 23, "*Break*"), 22, 1, hit_any_key);
    ASSERT_TRUE(shows(s, waiting));
    EXPECT_EQ(std::make_pair(s.screen().row, s.screen().column), std::make_pair(22, 32));
    s.send("k");
    EXPECT_EQ(s.wait_exit(15), 0);

    // The last screen stays above the cursor, which stands where the closing new line left it.
    EXPECT_TRUE(SameCells(s.screen(), erased_from(waiting, 23)));
    EXPECT_EQ(std::make_pair(s.screen().row, s.screen().column), std::make_pair(23, 1));
    EXPECT_FALSE(dir.read(".before").empty());
    EXPECT_EQ(dir.read(".after"), dir.read(".before"));
}

INSTANTIATE_TEST_SUITE_P(CtrlCAndSigint, EndByBreak,
                         ::testing::Values(BreakBy::CtrlC, BreakBy::Sigint), [](const auto& info) {
                             return info.param == BreakBy::CtrlC ? "CtrlC" : "Sigint";
                         });

TEST(EndByBreakRedirected, BreakGoesToTheFileAndNothingWaits) {
    ScratchDir dir;
    PtySession s(noting_modes(dir, true));
    const ScreenState typed = menu_with_two_letters(s);
    s.send("\x03");
    EXPECT_EQ(s.wait_exit(15), 0);
    EXPECT_EQ(dir.read("out.txt"), "*Break*");
    // The shell's prompt on a row of its own below the typed text.
    EXPECT_TRUE(SameCells(s.screen(), erased_from(typed, 22)));
    EXPECT_EQ(std::make_pair(s.screen().row, s.screen().column), std::make_pair(22, 1));
    EXPECT_EQ(dir.read(".after"), dir.read(".before"));
}

class EndBySignal : public ::testing::TestWithParam<int> {};

TEST_P(EndBySignal, StatusOneTheScreenKeptAndTheModesBack) {
    ScratchDir dir;
    PtySession s(noting_modes(dir));
    const ScreenState typed = menu_with_two_letters(s);
    const pid_t novex = program_pid(s.pid());
    ASSERT_GT(novex, 0);
    kill(novex, GetParam());
    EXPECT_EQ(s.wait_exit(15), 1);
    EXPECT_TRUE(SameCells(s.screen(), erased_from(typed, 22)));
    EXPECT_EQ(std::make_pair(s.screen().row, s.screen().column), std::make_pair(22, 1));
    EXPECT_FALSE(dir.read(".before").empty());
    EXPECT_EQ(dir.read(".after"), dir.read(".before"));
}

INSTANTIATE_TEST_SUITE_P(TermAndHup, EndBySignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) {
                             return info.param == SIGTERM ? "Sigterm" : "Sighup";
                         });

}  // namespace
}  // namespace novex
