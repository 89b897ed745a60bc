// The terminal's answers to the program's questions at start, as each family gives them: at
// once, late (within the pauses, or after them at the menu), a byte at a time over a slow link,
// or not at all. Whatever comes, and whenever, every start-up screen is exact, no answer is ever
// typed, the start-up pauses run their full length, the cursor is coloured where it would not be
// seen and its shape is given back as found at every end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "editor/testing/menu_screen.h"
#include "platform/testing/scratch_dir.h"
#include "tests/harness/pty_session.h"

namespace novex {
namespace {

using e2e::Answers;
using e2e::PtySession;
using testing::SameCells;

// The loading line's pause (18 ticks) and the title box's (36 ticks), in milliseconds.
constexpr double pauses_ms = 54 * 65536.0 / 1193182.0 * 1000.0;

struct Case {
    const char* what;
    Answers answers;
    int delay_ms, byte_ms;
    const char* cursor_colour;  // the OSC 12 that is set; empty: none
    const char* shape_back;     // the DECSCUSR given back at the end
};

const Case cases[] = {
    {"xterm, black on white", Answers::XtermLight, 0, 0, "\033]12;rgb:c0/c0/c0\033\\", "\033[2 q"},
    {"xterm, white on black", Answers::XtermDark, 0, 0, "", "\033[2 q"},
    {"xterm, a byte every 60 ms", Answers::XtermLight, 0, 60, "\033]12;rgb:c0/c0/c0\033\\",
     "\033[2 q"},
    {"xterm, all 1.5 s late", Answers::XtermLight, 1500, 0, "\033]12;rgb:c0/c0/c0\033\\",
     "\033[2 q"},
    // Long after the pauses, while the menu waits for its command.
    {"xterm, all 4 s late", Answers::XtermLight, 4000, 0, "\033]12;rgb:c0/c0/c0\033\\", "\033[2 q"},
    {"xterm white on black, all 4 s late", Answers::XtermDark, 4000, 0,
     "\033]12;rgb:c0/c0/c0\033\\", "\033[2 q"},
    {"rxvt-unicode", Answers::Urxvt, 0, 0, "\033]12;rgb:c0/c0/c0\033\\", "\033[2 q"},
    {"rxvt-unicode, a byte every 300 ms", Answers::Urxvt, 0, 300, "\033]12;rgb:c0/c0/c0\033\\",
     "\033[2 q"},
    {"tmux", Answers::Tmux, 0, 0, "\033]12;rgb:c0/c0/c0\033\\", "\033[2 q"},
    {"GNU screen passing the shape on", Answers::Screen, 0, 0, "\033]12;rgb:c0/c0/c0\033\\",
     "\033[4 q"},
    {"nothing at all", Answers::Nothing, 0, 0, "\033]12;rgb:c0/c0/c0\033\\", "\033[2 q"},
};

// The ends that give the terminal back: X at the menu, Ctrl-C at the menu, Ctrl-C in a message.
struct End {
    const char* what;
    const char* keys;
    const char* then;  // after the keys: the key that ends "Hit any key"
};
const End ends[] = {
    {"X", "x\r", ""},
    {"Ctrl-C at the menu", "\x03", " "},
    {"Ctrl-C in a message", "e\r\x03", " "},
};

class TerminalAnswers : public ::testing::TestWithParam<Case> {};

TEST_P(TerminalAnswers, NeverTypedPausesWholeCursorSeenAndGivenBack) {
    const Case& c = GetParam();
    for (const End& end : ends) {
        SCOPED_TRACE(end.what);
        testing::ScratchDir dir;
        const auto start = std::chrono::steady_clock::now();
        PtySession s(e2e::PtyOptions{.cwd = dir.path(),
                                     .answers = c.answers,
                                     .answer_delay_ms = c.delay_ms,
                                     .answer_byte_ms = c.byte_ms});
        // Each start-up screen whole, in its colours, whenever the answers come.
        const auto shows = [&](const testing::ExpectedScreen& e) {
            if (s.wait_until([&](const ScreenState& now) { return bool(SameCells(now, e.s)); }, 30))
                return ::testing::AssertionSuccess();
            return SameCells(s.screen(), e.s);
        };
        EXPECT_TRUE(shows(testing::loading_screen()));
        EXPECT_TRUE(shows(testing::title_screen()));
        ASSERT_TRUE(shows(testing::menu_screen_with_answer("")));
        const double menu_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        // The pauses ran their full length: no answer ended them.
        EXPECT_GE(menu_ms, pauses_ms);
        // Every answer given, none typed at the prompt.
        ASSERT_TRUE(s.wait_answers_given());
        s.send("Q");
        EXPECT_TRUE(s.wait_until(
            [&](const ScreenState& now) {
                return bool(SameCells(now, testing::menu_screen_with_answer("Q").s));
            },
            10))
            << SameCells(s.screen(), testing::menu_screen_with_answer("Q").s);
        s.send("\x7f");
        s.send(end.keys);
        if (*end.then) {
            ASSERT_TRUE(s.wait_until(
                [](const ScreenState& now) {
                    for (int r = 1; r <= screen_rows; ++r)
                        for (int col = 1; col + 5 <= screen_columns; ++col)
                            if (now.at(r, col).ch == 'H' && now.at(r, col + 1).ch == 'i' &&
                                now.at(r, col + 2).ch == 't')
                                return true;
                    return false;
                },
                15));
            s.send(end.then);
        }
        EXPECT_GE(s.wait_exit(15), 0);
        const std::string out = s.output();
        // The cursor coloured while the program ran, where it would not be seen, and its
        // colour given back.
        if (*c.cursor_colour) {
            EXPECT_NE(out.find(c.cursor_colour), std::string::npos);
            EXPECT_NE(out.rfind("\033]112\033\\"), std::string::npos);
        } else {
            EXPECT_EQ(out.find("\033]12;rgb"), std::string::npos);
        }
        // The last shape sent is the one found, or a steady one where none was told.
        const size_t last = out.rfind(" q");
        ASSERT_NE(last, std::string::npos);
        EXPECT_EQ(out.substr(out.rfind('\033', last), last + 2 - out.rfind('\033', last)),
                  c.shape_back);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, TerminalAnswers, ::testing::ValuesIn(cases),
                         [](const auto& info) {
                             std::string n;
                             for (const char* p = info.param.what; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

}  // namespace
}  // namespace novex
