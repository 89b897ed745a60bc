// The command interpreter: the tail, the interpreter path, lending the console and taking it
// back, and the failures of starting the interpreter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/testing/fakes.h"
#include "platform/testing/screen_compare.h"

namespace novex {
namespace {

using testing::attr;
using testing::ExpectedScreen;
using ::testing::HasSubstr;
using testing::SameCells;

struct ShellCommandTest : ::testing::Test {
    testing::FakeMachine fake;
    Console console{fake.machine()};
    void SetUp() override {
        // Reports go to the redirected standard output, where the test reads them.
        fake.system.out_redirected = true;
        console.start_up();
        console.set_colors(7, 0);
        console.clear_screen();
    }
    // Runs the command line and returns the status the program ended with, if it ended.
    std::optional<int> run(const Text& line) {
        try {
            console.run_shell_command(line);
        } catch (const ProgramExit& e) {
            return e.status;
        }
        return std::nullopt;
    }
};

TEST_F(ShellCommandTest, TailIsSlashCBlankAndTheLineOrNothingForTheInteractiveShell) {
    struct Case {
        Text line;
        std::vector<std::string> tail;
    };
    const Text longest(124, 'x');
    const std::vector<Case> cases = {
        {"", {}},
        {"type help.txt", {"/C type help.txt"}},
        {"type novex.txt >> prn", {"/C type novex.txt >> prn"}},
        {longest, {"/C " + longest}},
    };
    for (const Case& c : cases) {
        fake.processes.calls.clear();
        EXPECT_EQ(run(c.line), std::nullopt) << c.line;
        ASSERT_EQ(fake.processes.calls.size(), 1u) << c.line;
        EXPECT_EQ(fake.processes.calls[0].args, c.tail) << c.line;
    }
}

TEST_F(ShellCommandTest, LineOfMoreThan124CharactersFailsBeforeAnythingChanges) {
    console.locate(5, 7, 0, 7, 7);
    console.print_text("kept", PrintEnd::Stay);
    const ScreenState before = console.screen();

    EXPECT_EQ(run(Text(125, 'x')), 1);
    EXPECT_TRUE(fake.processes.calls.empty());
    EXPECT_THAT(fake.system.stdout_bytes, HasSubstr("Illegal function call"));
    // The cursor was never shown for a child, and the screen is as the editor left it.
    EXPECT_FALSE(console.screen().cursor_visible);
    EXPECT_TRUE(SameCells(console.screen(), before));
}

TEST_F(ShellCommandTest, InterpreterIsTheFirstEntryBeginningWithCapitalComspecEquals) {
    struct Case {
        std::vector<std::string> env;
        std::string path;
    };
    const std::vector<Case> cases = {
        {{}, "\\COMMAND.COM"},
        {{"PATH=/bin", "HOME=/root"}, "\\COMMAND.COM"},
        {{"comspec=/bin/lower"}, "\\COMMAND.COM"},
        {{"Comspec=/bin/mixed"}, "\\COMMAND.COM"},
        {{"COMSPEC =/bin/blank"}, "\\COMMAND.COM"},
        {{"XCOMSPEC=/bin/prefixed"}, "\\COMMAND.COM"},
        {{"comspec=/bin/lower", "COMSPEC=C:\\DOS\\COMMAND.COM"}, "C:\\DOS\\COMMAND.COM"},
        {{"COMSPEC=/opt/first", "PATH=/bin", "COMSPEC=/opt/second"}, "/opt/first"},
        {{"COMSPEC="}, ""},
    };
    for (const Case& c : cases) {
        fake.processes.calls.clear();
        fake.system.env = c.env;
        EXPECT_EQ(run("ver"), std::nullopt);
        ASSERT_EQ(fake.processes.calls.size(), 1u);
        EXPECT_EQ(fake.processes.calls[0].path, c.path);
        // The interpreter gets a copy of the whole environment.
        EXPECT_EQ(fake.processes.calls[0].env, c.env);
    }
}

TEST_F(ShellCommandTest, FailuresToStartEndTheProgramWithTheirReports) {
    struct Case {
        RunResult result;
        const char* report;  // nullptr: no fatal-error report
        int status;
    };
    const std::vector<Case> cases = {
        {RunResult::NotFound, "Illegal function call", 1},
        {RunResult::OutOfMemory, "Out of memory", 1},
        {RunResult::Terminated, nullptr, 1},
    };
    for (const Case& c : cases) {
        testing::FakeMachine machine;
        machine.system.out_redirected = true;
        Console fresh(machine.machine());
        fresh.start_up();
        machine.processes.result = c.result;
        std::optional<int> status;
        try {
            fresh.run_shell_command("type help.txt");
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(machine.processes.calls.size(), 1u);
        if (c.report) {
            EXPECT_THAT(machine.system.stdout_bytes, HasSubstr(c.report));
        }
        // The report comes with the console taken back: its cursor is hidden again.
        EXPECT_FALSE(fresh.screen().cursor_visible);
    }
}

TEST_F(ShellCommandTest, ChildFindsTonesStoppedAndTheCursorShownInTheConsolesShape) {
    console.locate(3, 9, 0, 0, 7);  // hidden, block shape
    const int stops_before = fake.speaker.stops;
    bool child_ran = false;
    fake.processes.child = [&](ScreenState& s) {
        child_ran = true;
        EXPECT_GT(fake.speaker.stops, stops_before);
        EXPECT_TRUE(s.cursor_visible);
        EXPECT_EQ(std::make_pair(s.start_line, s.stop_line), std::make_pair(0, 7));
        EXPECT_EQ(std::make_pair(s.row, s.column), std::make_pair(3, 9));
        // What the display showed last, before the child began, is the same.
        EXPECT_TRUE(fake.display.last.cursor_visible);
        EXPECT_EQ(std::make_pair(fake.display.last.row, fake.display.last.column),
                  std::make_pair(3, 9));
        s.cursor_visible = false;
        s.row = 7;
        s.column = 12;
    };
    EXPECT_EQ(run("ver"), std::nullopt);
    EXPECT_TRUE(child_ran);
    // The child's cursor is the console's, hidden as the console's was.
    EXPECT_EQ(std::make_pair(console.screen().row, console.screen().column), std::make_pair(7, 12));
    EXPECT_FALSE(console.screen().cursor_visible);

    // A console cursor that is on stays on, whatever the child did with it.
    console.locate(1, 1, 1, 7, 7);
    fake.processes.child = [](ScreenState& s) { s.cursor_visible = false; };
    EXPECT_EQ(run("ver"), std::nullopt);
    EXPECT_TRUE(console.screen().cursor_visible);
    EXPECT_EQ(std::make_pair(console.screen().start_line, console.screen().stop_line),
              std::make_pair(7, 7));
}

TEST_F(ShellCommandTest, CursorLeftOnRow25ComesBackAsANewLineOnRow24) {
    console.locate(1, 1);
    console.print_text("first row", PrintEnd::Stay);
    console.locate(2, 1);
    console.print_text("second row", PrintEnd::Stay);
    console.set_colors(14, 1);
    fake.processes.child = [](ScreenState& s) {
        const std::string text = "child on 25";
        for (size_t i = 0; i < text.size(); ++i)
            s.at(25, 1 + static_cast<int>(i)) = Cell{static_cast<uint8_t>(text[i]), 0x07};
        s.row = 25;
        s.column = 12;
    };
    EXPECT_EQ(run("echo"), std::nullopt);

    // Rows 1 to 24 scrolled up by one, the new row 24 blank in the console's colours; row 25
    // keeps what the child wrote there.
    ExpectedScreen e(attr(7, 0));
    e.text(1, 1, "second row", attr(7, 0));
    e.blanks(24, 1, 80, attr(14, 1));
    e.text(25, 1, "child on 25", attr(7, 0));
    EXPECT_TRUE(SameCells(console.screen(), e.s));
    EXPECT_EQ(std::make_pair(console.screen().row, console.screen().column), std::make_pair(24, 1));
}

TEST_F(ShellCommandTest, OutputAfterAChildThatChangedItsColoursIsInTheConsolesColours) {
    console.set_colors(12, 0);
    fake.processes.child = [](ScreenState& s) {
        const std::string text = "C:\\>";
        for (size_t i = 0; i < text.size(); ++i)
            s.at(1, 1 + static_cast<int>(i)) = Cell{static_cast<uint8_t>(text[i]), attr(14, 1)};
        s.row = 2;
        s.column = 1;
    };
    EXPECT_EQ(run(""), std::nullopt);
    console.print_text("AFTER", PrintEnd::NewLine);

    ExpectedScreen e(attr(7, 0));
    e.text(1, 1, "C:\\>", attr(14, 1));
    e.text(2, 1, "AFTER", attr(12, 0));
    EXPECT_TRUE(SameCells(console.screen(), e.s));
    EXPECT_EQ(console.foreground(), 12);
    EXPECT_EQ(console.background(), 0);
}

TEST_F(ShellCommandTest, BreakWhileTheChildRanBelongsToTheChild) {
    fake.processes.child = [&](ScreenState&) { fake.keyboard.break_mark = true; };
    EXPECT_EQ(run("ver"), std::nullopt);
    EXPECT_FALSE(fake.keyboard.take_break());
}

}  // namespace
}  // namespace novex
