// The help, DOS shell, print and exit commands through the real program and its own command
// interpreter in a terminal; printing into a real CUPS scheduler of the test's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/testing/menu_screen.h"
#include "platform/testing/scratch_dir.h"
#include "tests/cups/cups_scheduler.h"
#include "tests/e2e/reliability_rig.h"
#include "tests/harness/pty_session.h"

namespace novex {
namespace {

using e2e::PtyOptions;
using e2e::PtySession;
using testing::ExpectedScreen;
using testing::SameCells;
using testing::ScratchDir;

constexpr uint8_t yellow = 0x0E;  // 14 on 0
constexpr uint8_t white = 0x07;   // 7 on 0
constexpr uint8_t light_red = 0x0C;

const std::string help_prompt = "PRESS ENTER KEY TO CONTINUE: ";

// Waits until the screen is the expected one; on failure shows the rows that differ.
void expect_screen(PtySession& s, const ExpectedScreen& e, double seconds = 15) {
    if (s.wait_until([&](const ScreenState& now) { return bool(SameCells(now, e.s)); }, seconds))
        return;
    EXPECT_TRUE(SameCells(s.screen(), e.s));
}

// The program in the folder, with the default interpreter unless told otherwise.
PtyOptions options_in(const ScratchDir& dir, std::vector<std::string> env = {}) {
    PtyOptions o;
    o.cwd = dir.path();
    o.env = std::move(env);
    o.unset_env = {"COMSPEC"};
    return o;
}

// Waits for the menu's prompt, past the start-up screens.
void wait_for_menu(PtySession& s) {
    ASSERT_TRUE(s.wait_for(21, 1, "ENTER YOUR COMMAND: ", 20)) << "no menu";
    ASSERT_TRUE(s.wait_until([](const ScreenState& now) {
        return now.row == 21 && now.column == 21;
    })) << "the prompt does not wait for the command";
}

// The folder as the interactive interpreter's prompt names it.
std::string dos_prompt(const std::string& folder) {
    std::string out = "C:";
    for (const auto& part : std::filesystem::canonical(folder)) {
        std::string p = part.string();
        if (p == "/") continue;
        for (char& c : p)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out += "\\" + p;
    }
    return (out == "C:" ? "C:\\" : out) + ">";
}

TEST(HelpCommand, HelpFileLongerThanTheScreenLeavesItsLastLinesAndThePromptOnRow24) {
    ScratchDir dir;
    std::string help;
    for (int i = 1; i <= 39; ++i) help += "HELP LINE " + std::to_string(100 + i) + "\r\n";
    // A code page 437 line: box and accented characters come back as their codes.
    const std::string last = "\xC9\xCD\xCD\xBB \x82t\x82 \xB0\xDB";
    help += last +
            "\r\n\x1a"
            "after the end-of-file mark\r\n";
    dir.write("help.txt", help);
    PtySession s(options_in(dir));
    wait_for_menu(s);
    s.send("h\r");

    // The interpreter's pseudo-terminal scrolled its 25 rows; the cursor it left on row 25
    // came back to row 24 with one more scroll of the text window.
    ExpectedScreen e(yellow);
    for (int row = 1; row <= 22; ++row) {
        e.text(row, 1, "HELP LINE " + std::to_string(117 + row), yellow);
    }
    e.text(23, 1, last, yellow);
    e.blanks(24, 1, 80, white).text(24, 1, help_prompt, white);
    expect_screen(s, e);
    EXPECT_EQ(std::make_pair(s.screen().row, s.screen().column), std::make_pair(24, 30));

    s.send("anything\r");
    expect_screen(s, testing::menu_screen_with_answer(""));
}

TEST(HelpCommand, MissingHelpFileShowsTheInterpretersMessageAndThePrompt) {
    ScratchDir dir;
    PtySession s(options_in(dir));
    wait_for_menu(s);
    s.send("H\r");

    ExpectedScreen e(yellow);
    e.text(1, 1, "File not found", yellow);
    e.text(24, 1, help_prompt, white);
    expect_screen(s, e);
    s.send("\r");
    expect_screen(s, testing::menu_screen_with_answer(""));
}

TEST(DosShellCommand, CommandTypedThenExitGivesTheReturnNoticeThenTheMenu) {
    ScratchDir dir;
    PtySession s(options_in(dir));
    wait_for_menu(s);
    s.send("d\r");

    const std::string prompt = dos_prompt(dir.path());
    ExpectedScreen shell(white);
    shell.text(1, 1, "NOVEX 2.93 Dos Shell", white)
        .text(2, 1, "Type EXIT AND THEN [ENTER] TO RETURN TO NOVEX", white)
        .text(3, 1, prompt, white);
    expect_screen(s, shell);

    s.send("echo hello from the shell\r");
    shell.text(3, 1 + static_cast<int>(prompt.size()), "echo hello from the shell", white)
        .text(4, 1, "hello from the shell", white)
        .text(6, 1, prompt, white);
    expect_screen(s, shell);

    s.send("EXIT\r");
    ExpectedScreen notice(white);
    notice.text(1, 1, "RETURNING FROM DOS SHELL COMMAND", light_red);
    expect_screen(s, notice);
    const auto shown = std::chrono::steady_clock::now();

    expect_screen(s, testing::menu_screen_with_answer(""));
    // The notice stands for its two-second pause (36 clock ticks). The test may see it late on a
    // loaded machine, never early, so only a clear second is asked for: no pause at all fails.
    EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(1000));
}

TEST(PrintCommand, EnterPrintsNothingAndAnyAnswerPrintsTheLog) {
    ScratchDir dir;
    testing::CupsScheduler cups(std::filesystem::path(dir.path()) / "cups");
    if (!cups.running()) GTEST_SKIP() << cups.failure();
    const std::filesystem::path work = std::filesystem::path(dir.path()) / "work";
    std::filesystem::create_directory(work);
    const auto write_log = [&](const std::string& bytes) { dir.write("work/NOVEX.TXT", bytes); };

    // A second log whose name differs only in case is not the one the editor writes.
    dir.write("work/novex.txt", "THE OTHER LOG, NOT TO BE PRINTED\r\n");

    PtyOptions o = options_in(dir, cups.environment());
    o.cwd = work.string();
    PtySession s(o);
    wait_for_menu(s);

    // Enter: back to the menu with nothing printed. The log it would have printed differs from
    // the one printed next, so a job from it could not pass for that one.
    write_log("NOT TO BE PRINTED\r\n");
    s.send("p\r");
    ASSERT_TRUE(
        s.wait_for(6, 1, "Enter 'P' to print message file or [ENTER] to return to NOVEX: "));
    s.send("\r");
    expect_screen(s, testing::menu_screen_with_answer(""));

    std::string log = "MESSAGE LOG LINE 1\r\n\x82\xc9\xcd\xbb \xb0\xdb\r\n";
    for (int i = 0; i < 200; ++i) log += "NR " + std::to_string(i) + " ARL FIFTY 12345678\r\n";
    write_log(log);
    s.send("p\r");
    ASSERT_TRUE(
        s.wait_for(6, 1, "Enter 'P' to print message file or [ENTER] to return to NOVEX: "));
    s.send("N\r");
    expect_screen(s, testing::menu_screen_with_answer(""));

    const std::vector<std::string> jobs = cups.wait_for_jobs(1, 30);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    EXPECT_TRUE(jobs[0] == log) << "the job is not the log, byte for byte";
}

// With no print scheduler to take the job, the interpreter's report stands under the question
// for the reports' pause (36 ticks) before the menu is drawn over it.
TEST(PrintCommand, TheWriteFaultStandsBeforeTheMenuReturns) {
    ScratchDir dir;
    dir.write("NOVEX.TXT", "A LOG LINE\r\n");
    PtySession s(options_in(
        dir, {"CUPS_SERVER=" + dir.file("no-scheduler"), "PRINTER=nowhere", "LPDEST=nowhere"}));
    wait_for_menu(s);
    s.send("p\r");
    ASSERT_TRUE(
        s.wait_for(6, 1, "Enter 'P' to print message file or [ENTER] to return to NOVEX: "));
    s.send("P\r");
    ExpectedScreen e = testing::menu_screen();
    e.blanks(21, 1, 33, yellow);
    e.text(6, 1, "Enter 'P' to print message file or [ENTER] to return to NOVEX: P", light_red);
    e.text(7, 1, "Write fault error writing device PRN", e.s.at(7, 1).attr);
    expect_screen(s, e);
    const auto shown = std::chrono::steady_clock::now();
    expect_screen(s, testing::menu_screen_with_answer(""));
    // Seen late on a loaded machine, never early: a clear second is asked for.
    EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(1000));
}

TEST(HelpCommand, ControlCodesShowAsTheCodePagesSymbolsAndOnlyTheConsolesControlsAct) {
    ScratchDir dir;
    // Form feed, escape sequences and the house are characters; tab, backspace, bell, carriage
    // return and line feed act.
    dir.write("help.txt",
              "SMILE \x01 FF \x0c ESC \x1b[2J\x1b[31mRED\r\n"
              "TAB\tX BS Y\bZ\r\n"
              "\x7f\x07"
              "END\r\n");
    PtySession s(options_in(dir));
    wait_for_menu(s);
    s.send("h\r");

    ExpectedScreen e(yellow);
    e.text(1, 1, "SMILE \x01 FF \x0c ESC \x1b[2J\x1b[31mRED", yellow)
        .text(2, 1, "TAB     X BS Z", yellow)
        .text(3, 1,
              "\x7f"
              "END",
              yellow)
        .text(24, 1, help_prompt, white);
    expect_screen(s, e);
    EXPECT_GE(s.bells(), 1);
}

// The DOS shell's screen before anything is typed: title, hint, the prompt on row 3.
ExpectedScreen shell_screen(const std::string& prompt) {
    ExpectedScreen e(white);
    e.text(1, 1, "NOVEX 2.93 Dos Shell", white)
        .text(2, 1, "Type EXIT AND THEN [ENTER] TO RETURN TO NOVEX", white)
        .text(3, 1, prompt, white);
    return e;
}

// Opens the DOS shell and waits for its prompt.
void open_shell(PtySession& s, const ScratchDir& dir) {
    wait_for_menu(s);
    s.send("d\r");
    expect_screen(s, shell_screen(dos_prompt(dir.path())));
}

TEST(DosShellCommand, KeysTypedBeforeTheShellStartsReachTheShellNotTheMenu) {
    ScratchDir dir;
    PtySession s(options_in(dir));
    wait_for_menu(s);
    s.send("d\recho typed ahead > ahead.txt\rEXIT\r");
    ExpectedScreen notice(white);
    notice.text(1, 1, "RETURNING FROM DOS SHELL COMMAND", light_red);
    expect_screen(s, notice);
    // The menu waits with nothing typed: no key of the burst was left for it.
    expect_screen(s, testing::menu_screen_with_answer(""));
    EXPECT_EQ(dir.read("AHEAD.TXT"), "typed ahead\r\n");
}

TEST(DosShellCommand, KeysTypedAsTheShellEndsReachTheEditorsNextPrompt) {
    ScratchDir dir;
    dir.write("help.txt", "HELP AFTER THE SHELL\r\n");
    PtySession s(options_in(dir));
    open_shell(s, dir);
    s.send("EXIT\rH\r");

    ExpectedScreen help(yellow);
    help.text(1, 1, "HELP AFTER THE SHELL", yellow).text(24, 1, help_prompt, white);
    expect_screen(s, help, 20);
}

TEST(DosShellCommand, CdInTheShellMovesTheEditorAndTheFilesAreWrittenThere) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "Logs");
    PtySession s(options_in(dir));
    open_shell(s, dir);
    s.send("cd logs\r");
    ASSERT_TRUE(s.wait_for(5, 1, dos_prompt((dir / "Logs").string())));
    s.send("EXIT\r");
    wait_for_menu(s);

    const e2e::reliability::Message message;
    ASSERT_TRUE(e2e::reliability::type_until(s, message, e2e::reliability::Stage::Writing));
    EXPECT_EQ(e2e::reliability::files_written_then_exit(s), 0);
    EXPECT_EQ(dir.read("Logs/NOVEX.TXT"), e2e::reliability::record("42", true));
    EXPECT_EQ(dir.read("Logs/42"), e2e::reliability::record("42", false));
    EXPECT_FALSE(std::filesystem::exists(dir.file("NOVEX.TXT")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("42")));
}

TEST(DosShellCommand, ResizeWhileTheShellRunsShowsTheNoticeThenTheExactScreen) {
    ScratchDir dir;
    PtySession s(options_in(dir));
    open_shell(s, dir);
    s.send("echo before the resize\r");
    const std::string prompt = dos_prompt(dir.path());
    ExpectedScreen shell = shell_screen(prompt);
    shell.text(3, 1 + static_cast<int>(prompt.size()), "echo before the resize", white)
        .text(4, 1, "before the resize", white)
        .text(6, 1, prompt, white);
    expect_screen(s, shell);

    s.resize(20, 60);
    EXPECT_TRUE(
        e2e::reliability::shows_text(s, "Please make this terminal at least 80 columns wide"));
    s.resize(25, 80);
    expect_screen(s, shell);
    EXPECT_TRUE(e2e::reliability::cursor_at(s, 6, 1 + static_cast<int>(prompt.size())));
    s.send("EXIT\r");
    expect_screen(s, testing::menu_screen_with_answer(""));
}

// The last lines of a transcript on the screen's top rows, the rest blank.
ExpectedScreen bottom_of(const std::vector<std::string>& lines, int rows) {
    ExpectedScreen e(white);
    const size_t first = lines.size() > static_cast<size_t>(rows) ? lines.size() - rows : 0;
    for (size_t i = first; i < lines.size(); ++i)
        e.text(static_cast<int>(i - first) + 1, 1, lines[i], white);
    return e;
}

TEST(DosShellCommand, TheShellFollowsTheWindowDownToTwentyFourRowsAndBack) {
    ScratchDir dir;
    PtySession s(options_in(dir));
    open_shell(s, dir);
    const std::string prompt = dos_prompt(dir.path());
    // Enough lines that the prompt comes to rest on row 25.
    std::vector<std::string> lines = {"NOVEX 2.93 Dos Shell",
                                      "Type EXIT AND THEN [ENTER] TO RETURN TO NOVEX",
                                      prompt + "seq 101 130"};
    for (int i = 101; i <= 130; ++i) lines.push_back(std::to_string(i));
    lines.insert(lines.end(), {"", prompt});
    s.send("seq 101 130\r");
    expect_screen(s, bottom_of(lines, 25));

    // The prompt's line stays in sight, and the shell's own programs see 24 rows.
    s.resize(24, 80);
    expect_screen(s, bottom_of(lines, 24));
    EXPECT_TRUE(e2e::reliability::cursor_at(s, 24, 1 + static_cast<int>(prompt.size())));
    s.send("stty size\r");
    lines.back() += "stty size";
    lines.insert(lines.end(), {"24 80", "", prompt});
    expect_screen(s, bottom_of(lines, 24));

    s.resize(25, 80);
    s.send("stty size\r");
    lines.back() += "stty size";
    lines.insert(lines.end(), {"25 80", "", prompt});
    // At 25 rows again the screen scrolls from row 25 on, as it did before the window shrank.
    expect_screen(s, bottom_of(lines, 25));
    s.send("EXIT\r");
    expect_screen(s, testing::menu_screen_with_answer(""));
}

TEST(DosShellCommand, CtrlCAndCtrlBreakStopAnEndlessTypeAndThePromptComesBack) {
    ScratchDir dir;
    PtySession s(options_in(dir));
    open_shell(s, dir);
    const std::string prompt = dos_prompt(dir.path());
    const std::vector<std::pair<const char*, std::function<void()>>> stops = {
        {"Ctrl-C", [&] { s.send("\x03"); }},
        {"Ctrl-Break", [&] { s.signal(SIGINT); }},
    };
    for (const auto& [name, stop] : stops) {
        s.send("type \\dev\\zero\r");
        // Its code 0 shows as blanks: the screen above the last row turns blank.
        ASSERT_TRUE(s.wait_until([](const ScreenState& now) {
            for (int row = 1; row <= 24; ++row)
                if (testing::row_text(now, row) != std::string(80, ' ')) return false;
            return true;
        })) << name;
        stop();
        ASSERT_TRUE(s.wait_until([&](const ScreenState& now) {
            return testing::row_text(now, 25).starts_with(prompt) && now.row == 25 &&
                   now.column == 1 + static_cast<int>(prompt.size());
        })) << name
            << ": no prompt after the stop";
        s.send("echo stopped\r");
        ASSERT_TRUE(s.wait_until([&](const ScreenState& now) {
            return testing::row_text(now, 23).starts_with("stopped") &&
                   testing::row_text(now, 25).starts_with(prompt);
        })) << name
            << "\n"
            << testing::row_text(s.screen(), 22) << "\n"
            << testing::row_text(s.screen(), 23) << "\n"
            << testing::row_text(s.screen(), 25);
        EXPECT_EQ(testing::row_text(s.screen(), 22).substr(0, prompt.size() + 12),
                  prompt + "echo stopped")
            << name;
    }
    s.send("EXIT\r");
    expect_screen(s, testing::menu_screen_with_answer(""), 20);
}

TEST(DosShellCommand, ACommandThatLeavesTheTerminalRawLeavesThePromptHearingEnterAndCtrlC) {
    ScratchDir dir;
    PtySession s(options_in(dir));
    open_shell(s, dir);
    const std::string prompt = dos_prompt(dir.path());
    const int after_prompt = 1 + static_cast<int>(prompt.size());
    s.send("stty raw -echo\r");
    ASSERT_TRUE(s.wait_for(5, 1, prompt));
    s.send("echo still heard\r");
    ASSERT_TRUE(s.wait_for(8, 1, prompt));
    s.send("abc");
    ASSERT_TRUE(s.wait_for(8, after_prompt, "abc"));
    s.send("\x03");

    ExpectedScreen shell = shell_screen(prompt);
    shell.text(3, after_prompt, "stty raw -echo", white)
        .text(5, 1, prompt, white)
        .text(5, after_prompt, "echo still heard", white)
        .text(6, 1, "still heard", white)
        .text(8, 1, prompt + "abc", white)
        .text(9, 1, prompt, white);
    expect_screen(s, shell);
    s.send("EXIT\r");
    expect_screen(s, testing::menu_screen_with_answer(""), 20);
}

TEST(PrinterEcho, PrintsWhatLineInputWritesThePromptAndTheTypedCharacters) {
    ScratchDir dir;
    testing::CupsScheduler cups(std::filesystem::path(dir.path()) / "cups");
    if (!cups.running()) GTEST_SKIP() << cups.failure();
    PtySession s(options_in(dir, cups.environment()));
    wait_for_menu(s);

    // Ctrl-PrtSc (as the progressive keyboard protocol sends it) switches the echo on at the
    // menu's prompt, and off again at the help command's prompt.
    const std::string ctrl_prtsc = "\x1b[57361;5u";
    s.send(ctrl_prtsc + "h\r");
    ASSERT_TRUE(s.wait_for(24, 1, help_prompt));
    s.send(ctrl_prtsc);
    const std::vector<std::string> jobs = cups.wait_for_jobs(1, 30);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    EXPECT_EQ(jobs[0], "h\r\n" + help_prompt);
    s.send("\r");
    expect_screen(s, testing::menu_screen_with_answer(""));
}

// The program run from a shell that notes the terminal's modes before and after it.
PtyOptions noting_modes(const ScratchDir& dir) {
    PtyOptions o = options_in(dir);
    o.binary = "/bin/sh";
    o.args = {"-c", "stty -g > .before; '" + e2e::novex_binary() +
                        "'; status=$?; stty -g > .after; exit $status"};
    return o;
}

// With a final line end or without one, the shell's prompt then starts a row of its own.
TEST(ExitCommand, FarewellStaysOnTheScreenStatusIsZeroAndTheModesAreBack) {
    for (const std::string end : {"\r\n", ""}) {
        SCOPED_TRACE(end.empty() ? "no final line end" : "a final line end");
        ScratchDir dir;
        dir.write("bye.now", "73 from NOVEX 2.93.\r\nSee you on the air." + end);
        PtySession s(noting_modes(dir));
        wait_for_menu(s);
        s.send("x\r");

        EXPECT_EQ(s.wait_exit(20), 0);
        ExpectedScreen e(white);
        e.text(1, 1, "73 from NOVEX 2.93.", white).text(2, 1, "See you on the air.", white);
        EXPECT_TRUE(SameCells(s.screen(), e.s));
        EXPECT_EQ(std::make_pair(s.screen().row, s.screen().column), std::make_pair(3, 1));
        EXPECT_FALSE(dir.read(".before").empty());
        EXPECT_EQ(dir.read(".after"), dir.read(".before"));
    }
}

TEST(ExitCommand, MissingFarewellLeavesTheInterpretersMessageAndStillEndsWithZero) {
    ScratchDir dir;
    PtySession s(noting_modes(dir));
    wait_for_menu(s);
    s.send("X\r");

    EXPECT_EQ(s.wait_exit(20), 0);
    ExpectedScreen e(white);
    e.text(1, 1, "File not found", white);
    EXPECT_TRUE(SameCells(s.screen(), e.s));
    EXPECT_EQ(dir.read(".after"), dir.read(".before"));
}

TEST(CommandInterpreter, ComspecNamingAMissingFileEndsWithIllegalFunctionCall) {
    ScratchDir dir;
    dir.write("help.txt", "never shown\r\n");
    PtySession s(options_in(dir, {"COMSPEC=" + dir.file("NOSUCH.COM")}));
    wait_for_menu(s);
    s.send("h\r");

    // The report stands at the cursor the interpreter would have had, on the cleared screen.
    ASSERT_TRUE(s.wait_until([](const ScreenState& now) {
        return testing::row_text(now, 2).starts_with(
            "Illegal function call in module NOVEX93  at ");
    })) << testing::row_text(s.screen(), 2);
    ASSERT_TRUE(s.wait_for(4, 1, "Hit any key to return to system"))
        << testing::row_text(s.screen(), 1) << "\n"
        << testing::row_text(s.screen(), 2) << "\n"
        << testing::row_text(s.screen(), 3) << "\n"
        << testing::row_text(s.screen(), 4);
    // A key that comes before the wait has dropped the keys typed ahead is dropped with them.
    int status = -1;
    for (int i = 0; i < 20 && status < 0; ++i) {
        s.send(" ");
        status = s.wait_exit(1);
    }
    EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace novex
