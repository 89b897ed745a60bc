// The help, DOS shell, print and exit commands on fakes: what each hands the interpreter, the
// screen the interpreter finds, and the screen afterwards.
#include <gtest/gtest.h>

#include "editor/testing/editor_rig.h"

namespace novex {
namespace {

using testing::EditorRig;
using testing::ExpectedScreen;
using testing::SameCells;
using testing::ScriptExhausted;

constexpr uint8_t yellow = 0x0E;  // 14 on 0
constexpr uint8_t white = 0x07;   // 7 on 0
constexpr uint8_t light_red = 0x0C;

// What a TYPE of these lines does on the PC's screen: each written at the cursor into cells that
// keep their colours, the cursor at the start of the row after the last.
std::function<void(ScreenState&)> types(std::vector<std::string> lines) {
    return [lines](ScreenState& s) {
        for (const std::string& line : lines) {
            for (size_t i = 0; i < line.size(); ++i)
                s.at(s.row, 1 + static_cast<int>(i)).ch = static_cast<uint8_t>(line[i]);
            ++s.row;
            s.column = 1;
        }
    };
}

// The rig on the menu screen, the command letter just read.
struct ShellCommandsTest : ::testing::Test {
    EditorRig rig;
    ScreenState found;  // the screen the interpreter found
    void SetUp() override { rig.system.env = {"COMSPEC=C:\\COMMAND.COM"}; }
    void at_menu(const std::string& letter) {
        rig.lines({letter});
        read_menu_command(rig.console, rig.state);
    }
    void interpreter_does(std::function<void(ScreenState&)> act) {
        rig.processes.child = [this, act](ScreenState& s) {
            found = s;
            if (act) act(s);
        };
    }
    std::vector<std::string> tail() const {
        EXPECT_EQ(rig.processes.calls.size(), 1u);
        return rig.processes.calls.empty() ? std::vector<std::string>{}
                                           : rig.processes.calls[0].args;
    }
};

TEST_F(ShellCommandsTest, HelpTypesTheHelpFileOnYellowCellsAndAsksOnRow24) {
    at_menu("H");
    interpreter_does(types({"NOVEX 2.93 - HELP", "", "  E  ENTER MESSAGE"}));
    rig.lines({"ignored"});
    help_command(rig.console, rig.state);

    EXPECT_EQ(tail(), std::vector<std::string>{"/C type help.txt"});
    EXPECT_TRUE(SameCells(found, ExpectedScreen(yellow).s));
    EXPECT_EQ(std::make_pair(found.row, found.column), std::make_pair(1, 1));
    EXPECT_TRUE(found.cursor_visible);

    // The Enter that ends the answer on row 24 scrolls the text window up by one.
    ExpectedScreen e(yellow);
    e.text(2, 1, "  E  ENTER MESSAGE", yellow);
    e.text(23, 1, "PRESS ENTER KEY TO CONTINUE: ignored", white);
    e.blanks(24, 1, 80, white);
    EXPECT_TRUE(SameCells(rig.screen(), e.s));
    EXPECT_EQ(rig.state.command, "ignored");
}

TEST_F(ShellCommandsTest, DosShellRunsTheInteractiveShellBelowItsTitleThenShowsTheNotice) {
    at_menu("D");
    interpreter_does(types({"C:\\WORK>exit"}));
    dos_shell_command(rig.console);

    EXPECT_EQ(tail(), std::vector<std::string>{});
    ExpectedScreen shell(white);
    shell.text(1, 1, "NOVEX 2.93 Dos Shell", white)
        .text(2, 1, "Type EXIT AND THEN [ENTER] TO RETURN TO NOVEX", white);
    EXPECT_TRUE(SameCells(found, shell.s));
    EXPECT_EQ(std::make_pair(found.row, found.column), std::make_pair(3, 1));

    // The notice stands alone on the black screen for the 2-second pause.
    ExpectedScreen notice(white);
    notice.text(1, 1, "RETURNING FROM DOS SHELL COMMAND", light_red);
    ASSERT_EQ(rig.keyboard.pauses.size(), 1u);
    EXPECT_NEAR(rig.keyboard.pauses[0].length, 36, 1e-9);
    EXPECT_TRUE(SameCells(rig.keyboard.pauses[0].shown, notice.s));
    EXPECT_TRUE(SameCells(rig.screen(), notice.s));
}

TEST_F(ShellCommandsTest, PrintAsksOnRow6OverTheBlankedMenuPrompt) {
    at_menu("P");
    rig.lines({"n"});
    print_command(rig.console, rig.state);

    ExpectedScreen e = testing::menu_screen();
    e.blanks(21, 1, 33, yellow);
    e.text(6, 1, "Enter 'P' to print message file or [ENTER] to return to NOVEX: n", light_red);
    EXPECT_TRUE(SameCells(rig.screen(), e.s));
    EXPECT_EQ(tail(), std::vector<std::string>{"/C type novex.txt >> prn"});
}

// A print that fails leaves the interpreter's report on the screen for the 2-second pause; one
// that prints leaves the screen as it was and the menu comes back at once.
TEST_F(ShellCommandsTest, PrintLeavesTheInterpretersReportStandingForThePause) {
    at_menu("P");
    rig.lines({"p"});
    interpreter_does(types({"Write fault error writing device PRN"}));
    print_command(rig.console, rig.state);
    ExpectedScreen e = testing::menu_screen();
    e.blanks(21, 1, 33, yellow);
    e.text(6, 1, "Enter 'P' to print message file or [ENTER] to return to NOVEX: p", light_red);
    e.text(7, 1, "Write fault error writing device PRN", e.s.at(7, 1).attr);
    ASSERT_EQ(rig.keyboard.pauses.size(), 1u);
    EXPECT_NEAR(rig.keyboard.pauses[0].length, 36, 1e-9);
    EXPECT_TRUE(SameCells(rig.keyboard.pauses[0].shown, e.s));

    EditorRig printed;
    printed.system.env = rig.system.env;
    printed.lines({"P", "p"});
    read_menu_command(printed.console, printed.state);
    print_command(printed.console, printed.state);
    EXPECT_EQ(printed.processes.calls.size(), 1u);
    EXPECT_TRUE(printed.keyboard.pauses.empty());
}

TEST_F(ShellCommandsTest, PrintPrintsForEveryAnswerButTheEmptyOne) {
    struct Case {
        std::string answer;
        bool prints;
    };
    for (const Case& c : std::vector<Case>{
             {"", false}, {"P", true}, {"p", true}, {"N", true}, {"x", true}, {" ", true}}) {
        EditorRig fresh;
        fresh.lines({"P", c.answer});
        read_menu_command(fresh.console, fresh.state);
        print_command(fresh.console, fresh.state);
        EXPECT_EQ(fresh.processes.calls.size(), c.prints ? 1u : 0u) << '"' << c.answer << '"';
        EXPECT_EQ(fresh.state.print_answer, c.answer);
    }
}

TEST_F(ShellCommandsTest, ExitTypesTheFarewellOnWhiteCellsAndEndsLeavingItOnTheScreen) {
    at_menu("X");
    interpreter_does(types({"73 from NOVEX 2.93."}));
    std::optional<int> status;
    try {
        exit_command(rig.console);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tail(), std::vector<std::string>{"/C type bye.now"});
    EXPECT_TRUE(SameCells(found, ExpectedScreen(white).s));

    ExpectedScreen e(white);
    e.text(1, 1, "73 from NOVEX 2.93.", white);
    EXPECT_TRUE(SameCells(rig.screen(), e.s));
    EXPECT_TRUE(SameCells(rig.display.last, e.s));
    EXPECT_EQ(rig.display.restores, 1);
}

TEST_F(ShellCommandsTest, InterpreterThatCannotStartEndsTheProgram) {
    rig.system.out_redirected = true;
    rig.console.start_up();
    at_menu("H");
    rig.processes.result = RunResult::NotFound;
    std::optional<int> status;
    try {
        help_command(rig.console, rig.state);
    } catch (const ProgramExit& e) {
        status = e.status;
    } catch (const ScriptExhausted&) {
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(rig.system.stdout_bytes.find("Illegal function call"), std::string::npos);
}

}  // namespace
}  // namespace novex
