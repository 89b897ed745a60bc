#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>

#include "editor/testing/editor_rig.h"

namespace novex {
namespace {

using ::testing::DoubleNear;
using testing::EditorRig;
using ::testing::ElementsAre;
using testing::ExpectedScreen;
using ::testing::Pair;
using testing::SameCells;
using testing::ScriptExhausted;

std::vector<std::pair<int, double>> tones(const EditorRig& rig) {
    std::vector<std::pair<int, double>> out;
    for (const auto& s : rig.speaker.sounds) out.emplace_back(s.frequency, s.duration);
    return out;
}

auto tone(int frequency, double ticks) {
    return Pair(frequency, DoubleNear(ticks, 1e-9));
}

TEST(StartUp, ShowsTheLoadingLineThenTheTitleBoxEachForItsPause) {
    EditorRig rig;
    show_start_up(rig.console);

    ExpectedScreen loading(0x07);
    loading.text(10, 27, "LOADING NOVEX VERSION 2.93", 0x0E);

    ExpectedScreen title(0x0E);
    const std::string top = "\xC9" + std::string(38, '\xCD') + "\xBB";
    const std::string side = "\xBA" + std::string(38, ' ') + "\xBA";
    const std::string bottom = "\xC8" + std::string(38, '\xCD') + "\xBC";
    title.text(8, 20, top, 0x4E);
    for (int row = 9; row <= 12; ++row) title.text(row, 20, side, 0x4E);
    title.text(13, 20, bottom, 0x4E);
    title.text(9, 31, "NOVEX VERSION 2.93", 0x4B)
        .text(10, 31, "TRAFFIC MSG EDITOR", 0x4B)
        .text(11, 31, " FOR AMATEUR RADIO", 0x4B)
        .text(12, 30, "PLEASE STAND BY...", 0x4B);

    ASSERT_EQ(rig.keyboard.pauses.size(), 2u);
    EXPECT_NEAR(rig.keyboard.pauses[0].length, 18, 1e-9);
    EXPECT_TRUE(SameCells(rig.keyboard.pauses[0].shown, loading.s));
    EXPECT_FALSE(rig.keyboard.pauses[0].shown.cursor_visible);
    EXPECT_NEAR(rig.keyboard.pauses[1].length, 36, 1e-9);
    EXPECT_TRUE(SameCells(rig.keyboard.pauses[1].shown, title.s));
    EXPECT_FALSE(rig.keyboard.pauses[1].shown.cursor_visible);
    EXPECT_TRUE(SameCells(rig.screen(), title.s));
    EXPECT_THAT(tones(rig), ElementsAre(tone(700, 1)));
}

TEST(MenuPass, DrawsTheWholeMenuScreenAndAsksOnRow21WithTheUnderlineCursor) {
    EditorRig rig;
    EXPECT_THROW(menu_pass(rig.console, rig.state), ScriptExhausted);

    EXPECT_TRUE(SameCells(rig.screen(), testing::menu_screen_with_answer("").s));
    EXPECT_EQ(rig.screen().row, 21);
    EXPECT_EQ(rig.screen().column, 21);
    EXPECT_EQ(rig.screen().start_line, 7);
    EXPECT_EQ(rig.screen().stop_line, 7);
    EXPECT_THAT(tones(rig), ElementsAre(tone(830, 2)));
}

TEST(MenuPass, WarnsOfAnAnswerThatIsNoCommand) {
    EditorRig rig;
    rig.lines({"ex"});
    menu_pass(rig.console, rig.state);

    ExpectedScreen warned = testing::menu_screen_with_answer("ex");
    warned.text(8, 1, "YOU PRESSED ENTER WITHOUT ANY COMMAND!  TRY AGAIN...", 0x0F);
    EXPECT_TRUE(SameCells(rig.screen(), warned.s));
    ASSERT_EQ(rig.keyboard.pauses.size(), 1u);
    EXPECT_NEAR(rig.keyboard.pauses[0].length, 36, 1e-9);
    EXPECT_TRUE(SameCells(rig.keyboard.pauses[0].shown, warned.s));
    EXPECT_THAT(tones(rig), ElementsAre(tone(830, 2), tone(830, 2), tone(975, 1)));
}

TEST(MenuPass, TheNextPassDrawsEverythingAgain) {
    EditorRig rig;
    rig.lines({""});
    menu_pass(rig.console, rig.state);
    EXPECT_THROW(menu_pass(rig.console, rig.state), ScriptExhausted);

    EXPECT_TRUE(SameCells(rig.screen(), testing::menu_screen_with_answer("").s));
    EXPECT_THAT(tones(rig), ElementsAre(tone(830, 2), tone(830, 2), tone(975, 1), tone(830, 2)));
}

// What each answer leads to, told apart by what the command it reaches shows first.
enum class Outcome { Warning, MessageEntry, Help, Shell, Print, Exit };

struct DispatchCase {
    const char* answer;
    Outcome outcome;
};

void PrintTo(const DispatchCase& c, std::ostream* os) {
    *os << '"' << c.answer << '"';
}

class Dispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, HandsTheWholeUpperCasedAnswerToItsCommand) {
    const DispatchCase& c = GetParam();
    EditorRig rig;
    rig.system.env = {"COMSPEC=C:\\COMMAND.COM"};
    rig.lines({c.answer});

    bool keys_ran_out = false;
    int exit_status = -1;
    try {
        menu_pass(rig.console, rig.state);
    } catch (const ScriptExhausted&) {
        keys_ran_out = true;
    } catch (const ProgramExit& e) {
        exit_status = e.status;
    }
    const auto row_starts = [&](int row, const std::string& text) {
        return testing::row_text(rig.screen(), row).substr(0, text.size()) == text;
    };

    switch (c.outcome) {
        case Outcome::Warning:
            EXPECT_FALSE(keys_ran_out);
            EXPECT_TRUE(row_starts(8, "YOU PRESSED ENTER WITHOUT ANY COMMAND!  TRY AGAIN..."));
            break;
        case Outcome::MessageEntry:
            // Waiting for the first header field, behind its label, with the block cursor.
            EXPECT_TRUE(keys_ran_out);
            EXPECT_EQ(rig.screen().row, 3);
            EXPECT_EQ(rig.screen().column, 21);
            EXPECT_EQ(rig.screen().start_line, 0);
            EXPECT_EQ(rig.screen().stop_line, 7);
            break;
        case Outcome::Help:
            EXPECT_TRUE(keys_ran_out);
            EXPECT_TRUE(row_starts(24, "PRESS ENTER KEY TO CONTINUE: "));
            break;
        case Outcome::Shell:
            EXPECT_FALSE(keys_ran_out);
            EXPECT_TRUE(row_starts(1, "RETURNING FROM DOS SHELL COMMAND"));
            break;
        case Outcome::Print:
            EXPECT_TRUE(keys_ran_out);
            EXPECT_TRUE(
                row_starts(6, "Enter 'P' to print message file or [ENTER] to return to NOVEX: "));
            break;
        case Outcome::Exit:
            EXPECT_EQ(exit_status, 0);
            break;
    }
    EXPECT_EQ(rig.state.command, to_upper(c.answer));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Dispatch,
    ::testing::Values(DispatchCase{"", Outcome::Warning}, DispatchCase{"EX", Outcome::Warning},
                      DispatchCase{"HELP", Outcome::Warning}, DispatchCase{" E", Outcome::Warning},
                      DispatchCase{"E ", Outcome::Warning}, DispatchCase{"N", Outcome::Warning},
                      DispatchCase{"E", Outcome::MessageEntry},
                      DispatchCase{"e", Outcome::MessageEntry}, DispatchCase{"h", Outcome::Help},
                      DispatchCase{"d", Outcome::Shell}, DispatchCase{"p", Outcome::Print},
                      DispatchCase{"x", Outcome::Exit}, DispatchCase{"X", Outcome::Exit}));

TEST(ComposeMessage, StoresEveryFieldInCapitalsInItsPlace) {
    EditorRig rig;
    rig.lines({"e"});
    read_menu_command(rig.console, rig.state);
    rig.lines({"w1aw", "k1abc", "r", "hx", "jan 5", "1830z", "42"});
    rig.lines({"john smith", "12 elm st", "apt 4", "newington", "ct", "06111", "(860)594-0200",
               "mary jones", "n1xyz", "y"});
    rig.lines({"", "", "hello from the net", "end", "mary", "left behind"});
    const MessageForm form = compose_message(rig.console, rig.state);

    EXPECT_THAT(
        testing::form_fields(form),
        ElementsAre(
            "your_call=W1AW", "origin_call=K1ABC", "priority=R", "handling=HX", "date=JAN 5",
            "utc_time=1830Z", "message_number=42", "to=JOHN SMITH", "address_line_1=12 ELM ST",
            "address_line_2=APT 4", "city=NEWINGTON", "state=CT", "zip_code=06111",
            "telephone=(860)594-0200", "from=MARY JONES", "from_call=N1XYZ",
            "text_line_1=", "text_line_2=HELLO FROM THE NET", "text_line_3=END",
            "text_line_4=", "text_line_5=", "text_line_6=", "text_line_7=", "text_line_8=",
            "text_line_9=", "text_line_10=", "text_line_11=", "text_line_12=", "signature=MARY"));
    // The start prompt's answer landed in the throw-away field; the key after the signature
    // is still waiting, the closing pause having run its time.
    EXPECT_EQ(rig.state.command, "");
    ASSERT_FALSE(rig.keyboard.script.empty() && rig.keyboard.buffer.empty());
}

}  // namespace
}  // namespace novex
