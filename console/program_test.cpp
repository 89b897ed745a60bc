// Start-up, the ends and the reports, on fakes: the report line, the version check, the order of
// the orderly end, the end by break on the screen and redirected, and the end by a signal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/testing/fakes.h"
#include "platform/testing/screen_compare.h"

namespace novex {
namespace {

using testing::attr;
using testing::ExpectedScreen;
using testing::SameCells;

// What ended the program: its status, or nullopt when the call returned.
template <class F>
std::optional<int> exit_status(F&& f) {
    try {
        f();
    } catch (const ProgramExit& e) {
        return e.status;
    }
    return std::nullopt;
}

constexpr const char* hit_any_key = "Hit any key to return to system";

struct ProgramTest : ::testing::Test {
    testing::FakeMachine fake;
    Console console{fake.machine()};

    void start(bool in_redirected = false, bool out_redirected = false) {
        fake.system.in_redirected = in_redirected;
        fake.system.out_redirected = out_redirected;
        console.start_up();
    }
    // The menu's prompt with two letters typed on row `row`, in colours that differ from the
    // blanks around them.
    void prompt_with_typing(int row) {
        console.set_colors(14, 1);
        console.clear_screen();
        console.set_colors(15, 1);
        console.locate(row, 1);
        console.print_text("ENTER YOUR COMMAND: ab", PrintEnd::Stay);
    }
};

// --- The fatal-error report ------------------------------------------------------------------

TEST_F(ProgramTest, FatalErrorReportLineNamesTextModuleAndAddress) {
    struct Case {
        ErrorCode code;
        const char* text;
    };
    const Case cases[] = {
        {ErrorCode::DiskFull, "Disk full"},
        {ErrorCode::IllegalFunctionCall, "Illegal function call"},
        {ErrorCode::DeviceIoError, "Device I/O error"},
        {ErrorCode::PathFileAccessError, "Path/File access error"},
        {ErrorCode::PathNotFound, "Path not found"},
        {static_cast<ErrorCode>(99), "Unprintable error"},
        {ErrorCode::None, "Unprintable error"},
    };
    const std::regex line(
        R"(\r\n([^\r\n]*) in module NOVEX93  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n)");
    for (const Case& c : cases) {
        testing::FakeMachine m;
        Console con{m.machine()};
        m.system.out_redirected = true;
        con.start_up();
        EXPECT_EQ(exit_status([&] { con.report_fatal_error(c.code); }), 1) << c.text;
        std::smatch found;
        ASSERT_TRUE(std::regex_match(m.system.stdout_bytes, found, line)) << m.system.stdout_bytes;
        EXPECT_EQ(found[1], c.text);
    }
}

Where place_a() {
    return Where::current();
}
Where place_b() {
    return Where::current();
}

std::string report_for(const Where& where) {
    testing::FakeMachine m;
    Console con{m.machine()};
    m.system.out_redirected = true;
    con.start_up();
    exit_status([&] { con.report_fatal_error(ErrorCode::DiskFull, where); });
    return m.system.stdout_bytes;
}

TEST_F(ProgramTest, SamePlaceGivesSameAddressAndDifferentPlacesDiffer) {
    EXPECT_EQ(report_for(place_a()), report_for(place_a()));
    // Neighbouring lines and two places on one line.
    const Where here = Where::current();
    const Where next = Where::current();
    const Where one = Where::current(), two = Where::current();
    const std::vector<Where> places = {place_a(), place_b(), here, next, one, two};
    std::set<std::string> reports;
    for (const Where& w : places) reports.insert(report_for(w));
    EXPECT_EQ(reports.size(), places.size());
}

TEST_F(ProgramTest, FatalErrorOnTheScreenWaitsForAKeyInTheColoursThere) {
    const Where where = Where::current();
    const std::string line = report_for(where);  // "\r\n" + the report + "\r\n"
    start();
    prompt_with_typing(21);
    fake.keyboard.type("q");  // typed ahead: dropped
    fake.keyboard.press(Key::ascii(' '), 100);
    EXPECT_EQ(exit_status([&] { console.report_fatal_error(ErrorCode::DiskFull, where); }), 1);
    EXPECT_TRUE(fake.keyboard.script.empty());
    // The wait's last new line scrolls the text window by one row.
    ExpectedScreen e(attr(14, 1));
    e.text(20, 1, "ENTER YOUR COMMAND: ab", attr(15, 1));
    e.text(21, 1, line.substr(2, line.size() - 4), attr(14, 1));
    e.text(23, 1, hit_any_key, attr(14, 1));
    EXPECT_TRUE(SameCells(console.screen(), e.s));
    EXPECT_TRUE(SameCells(fake.display.last, e.s));
    EXPECT_EQ(fake.display.restores, 1);
}

// --- Start-up --------------------------------------------------------------------------------

TEST_F(ProgramTest, VersionCheck) {
    struct Case {
        DosVersion version;
        std::optional<int> status;  // nullopt: start-up returns
        const char* output;
    };
    const Case cases[] = {
        {{1, 0}, 0, ""},
        {{1, 25}, 0, ""},
        {{2, 0}, 1, "\r\nRequires DOS 2.10 or later\r\n"},
        {{2, 9}, 1, "\r\nRequires DOS 2.10 or later\r\n"},
        {{2, 10}, std::nullopt, ""},
        {{3, 0}, std::nullopt, ""},
        {{6, 22}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        testing::FakeMachine m;
        Console con{m.machine()};
        m.system.version = c.version;
        m.system.out_redirected = true;
        EXPECT_EQ(exit_status([&] { con.start_up(); }), c.status)
            << c.version.major << "." << c.version.minor;
        EXPECT_EQ(m.system.stdout_bytes, c.output) << c.version.major << "." << c.version.minor;
        EXPECT_EQ(m.display.restores, c.status ? 1 : 0);
    }
}

TEST_F(ProgramTest, VersionReportOnTheScreenKeepsTheCursorShapeAndDoesNotWait) {
    fake.system.version = {2, 0};
    console.locate(std::nullopt, std::nullopt, 1, 0, 7);
    EXPECT_EQ(exit_status([&] { console.start_up(); }), 1);
    ExpectedScreen e;
    e.text(2, 1, "Requires DOS 2.10 or later", attr(7, 0));
    EXPECT_TRUE(SameCells(console.screen(), e.s));
    EXPECT_EQ(console.screen().row, 3);
    EXPECT_EQ(console.screen().start_line, 0);
    EXPECT_EQ(console.screen().stop_line, 7);
}

TEST_F(ProgramTest, StartUpRecordsRedirectionAndTheDefaultCursorShape) {
    start(true, false);
    EXPECT_TRUE(console.startup_record().stdin_redirected);
    EXPECT_FALSE(console.startup_record().stdout_redirected);
    EXPECT_FALSE(console.startup_record().break_checking);
    EXPECT_EQ(console.screen().start_line, 6);
    EXPECT_EQ(console.screen().stop_line, 7);
}

// --- The orderly end -------------------------------------------------------------------------

// Everything the ends touch writes into one log, so the order can be read back.
struct EventLog {
    std::vector<std::string> events;
};

struct LoggedFile : File {
    EventLog& log;
    std::string name;
    std::string& contents;
    LoggedFile(EventLog& l, std::string n, std::string& c)
        : log(l), name(std::move(n)), contents(c) {}
    bool is_char_device() const override { return false; }
    ErrorCode set_raw() override { return ErrorCode::None; }
    ErrorCode size(uint64_t& out) override {
        out = contents.size();
        return ErrorCode::None;
    }
    ErrorCode read_at(uint64_t, size_t, std::string& out) override {
        out.clear();
        return ErrorCode::None;
    }
    ErrorCode write(const std::string& bytes) override {
        contents += bytes;
        return ErrorCode::None;
    }
    ErrorCode seek(uint64_t) override { return ErrorCode::None; }
    ErrorCode truncate_to_zero() override {
        contents.clear();
        return ErrorCode::None;
    }
    ErrorCode close() override {
        log.events.push_back("close " + name);
        return ErrorCode::None;
    }
};

struct LoggedFileSystem : FileSystem {
    EventLog& log;
    std::map<std::string, std::string> files;
    explicit LoggedFileSystem(EventLog& l) : log(l) {}
    std::optional<std::string> current_directory(char drive) override {
        if (drive == 'C') return std::string("\\WORK");
        return std::nullopt;
    }
    ErrorCode open(const std::string& path, OpenMode, std::unique_ptr<File>& out) override {
        out = std::make_unique<LoggedFile>(log, path, files[path]);
        return ErrorCode::None;
    }
    // The printer: each open is a print job of its own.
    bool printer_ready = true;
    std::vector<std::string> print_jobs{std::vector<std::string>(8)};
    int jobs_opened = 0;
    ErrorCode open_device(DeviceName device, const std::string&,
                          std::unique_ptr<File>& out) override {
        if (device != DeviceName::Lpt1 || !printer_ready) return ErrorCode::DeviceUnavailable;
        out = std::make_unique<LoggedFile>(log, "job " + std::to_string(jobs_opened),
                                           print_jobs[static_cast<size_t>(jobs_opened)]);
        ++jobs_opened;
        return ErrorCode::None;
    }
    // The rescue file: what reached it, and whether it takes it.
    RescueOutcome rescue_outcome{true, "Message kept in /home/op/.local/state/novex/rescued.txt"};
    RescueOutcome keep_rescued(const std::string& record) override {
        log.events.push_back("rescue " + record);
        return rescue_outcome;
    }
};

struct LoggedDisplay : testing::FakeDisplay {
    EventLog& log;
    explicit LoggedDisplay(EventLog& l) : log(l) {}
    void present(const ScreenState& s) override {
        FakeDisplay::present(s);
        log.events.push_back("present");
    }
    void restore() override { log.events.push_back("restore"); }
};

struct LoggedSpeaker : testing::FakeSpeaker {
    EventLog& log;
    LoggedSpeaker(EventLog& l, testing::FakeClock& c) : FakeSpeaker(c), log(l) {}
    void stop() override { log.events.push_back("stop tones"); }
};

struct LoggedSystem : testing::FakeSystem {
    EventLog& log;
    explicit LoggedSystem(EventLog& l) : log(l) {}
    [[noreturn]] void exit(int status) override {
        log.events.push_back("exit " + std::to_string(status));
        FakeSystem::exit(status);
    }
};

struct LoggedMachine {
    EventLog log;
    testing::FakeMachine fake;
    LoggedDisplay display{log};
    LoggedSpeaker speaker{log, fake.clock};
    LoggedFileSystem files{log};
    LoggedSystem system{log};
    Console console{
        Machine{display, fake.keyboard, fake.clock, speaker, files, fake.processes, system}};
};

TEST(ProgramEnd, EndProgramClosesChannelsStopsTonesThenGivesTheTerminalBackThenExits) {
    LoggedMachine m;
    m.console.start_up();
    m.console.clear_screen();
    m.console.open_output("NOVEX.TXT", 1, OpenMode::Output);
    m.console.select_channel(1);
    m.console.print_text("LINE", PrintEnd::NewLine);  // back on the screen after the line
    m.console.locate(23, 1);
    m.console.print_text("73", PrintEnd::Stay);
    const ScreenState before = m.console.screen();
    m.log.events.clear();

    EXPECT_EQ(exit_status([&] { m.console.end_program(); }), 0);
    EXPECT_EQ(m.log.events, (std::vector<std::string>{"close C:\\WORK\\NOVEX.TXT", "stop tones",
                                                      "present", "restore", "exit 0"}));
    EXPECT_EQ(m.files.files["C:\\WORK\\NOVEX.TXT"], "LINE\r\n");
    // Nothing is cleared: the last screen stays.
    EXPECT_TRUE(SameCells(m.display.last, before));
}

// --- The keys of the keyboard handler ------------------------------------------------------

TEST_F(ProgramTest, PauseWaitsForAKeyThatIsNoLockModifierOrInsAndSwallowsIt) {
    start();
    console.clear_screen();
    const int presents = fake.display.presents;
    for (ExtendedKey k :
         {ExtendedKey::Modifier, ExtendedKey::Lock, ExtendedKey::Insert, ExtendedKey::PauseKey})
        fake.keyboard.press(Key::ext(k), 10);
    fake.keyboard.press(Key::ascii('a'), 20);
    fake.keyboard.press(Key::ascii('b'), 30);
    EXPECT_TRUE(console.keyboard_handler_key(Key::ext(ExtendedKey::PauseKey)));
    EXPECT_GT(fake.display.presents, presents);  // the screen is drawn before the wait
    ASSERT_EQ(fake.keyboard.script.size(), 1u);  // "a" was swallowed, "b" is still to come
    EXPECT_EQ(fake.keyboard.script.front().key, Key::ascii('b'));
    // Ordinary keys are not the handler's.
    EXPECT_FALSE(console.keyboard_handler_key(Key::ascii('b')));
    EXPECT_FALSE(console.keyboard_handler_key(Key::ext(ExtendedKey::Insert)));
}

TEST_F(ProgramTest, BreakOrTerminationDuringAPauseEndsTheProgram) {
    struct Case {
        KeyEvent event;
        int status;
    };
    for (const Case c :
         {Case{KeyEvent::Break, 0}, Case{KeyEvent::Terminate, 1}, Case{KeyEvent::Hangup, 1}}) {
        testing::FakeMachine m;
        Console con{m.machine()};
        con.start_up();
        con.clear_screen();
        m.keyboard.event(c.event, 10);
        m.keyboard.press(Key::ascii(13), 100);  // for the closing wait of the break
        EXPECT_EQ(exit_status([&] { con.keyboard_handler_key(Key::ext(ExtendedKey::PauseKey)); }),
                  c.status);
        EXPECT_EQ(testing::row_text(con.screen(), 1).starts_with("*Break*"), c.status == 0);
    }
}

TEST(PrinterEcho, OneJobFromSwitchingOnToSwitchingOff) {
    LoggedMachine m;
    m.console.start_up();
    m.console.clear_screen();
    m.console.print_text("NOT ECHOED", PrintEnd::NewLine);
    EXPECT_TRUE(m.console.keyboard_handler_key(Key::ext(ExtendedKey::PrintEcho)));
    m.console.print_text("QST DE W1AW", PrintEnd::NewLine);
    m.console.print_text("A", PrintEnd::NextZone);
    m.console.print_text("B", PrintEnd::Stay);
    m.console.print_text("C", PrintEnd::NewLine);
    m.log.events.clear();
    EXPECT_TRUE(m.console.keyboard_handler_key(Key::ext(ExtendedKey::PrintEcho)));
    EXPECT_EQ(m.log.events, std::vector<std::string>{"close job 0"});
    m.console.print_text("OFF AGAIN", PrintEnd::NewLine);
    EXPECT_EQ(m.files.print_jobs[0], "QST DE W1AW\r\nA             BC\r\n");

    // Switched on again: a second job, closed by the end of the program before the terminal is
    // given back; the break's texts are echoed too.
    m.console.keyboard_handler_key(Key::ext(ExtendedKey::PrintEcho));
    m.console.print_text("73", PrintEnd::Stay);
    m.fake.keyboard.press(Key::ascii('k'), 100);
    m.fake.keyboard.break_mark = true;
    m.log.events.clear();
    EXPECT_EQ(exit_status([&] { m.console.break_check(); }), 0);
    EXPECT_EQ(m.files.print_jobs[1], "73*Break*\r\nHit any key to return to system\r\n");
    const auto& ev = m.log.events;
    const auto close = std::find(ev.begin(), ev.end(), "close job 1");
    ASSERT_NE(close, ev.end());
    EXPECT_LT(close, std::find(ev.begin(), ev.end(), "restore"));
    EXPECT_EQ(m.files.jobs_opened, 2);
}

TEST(PrinterEcho, LineInputEchoesItsPromptAndTheLineAsEnteredOrCutByABreak) {
    LoggedMachine m;
    m.console.start_up();
    m.console.clear_screen();
    m.console.keyboard_handler_key(Key::ext(ExtendedKey::PrintEcho));
    // Typed with a correction: the printer gets the line as it was entered.
    m.fake.keyboard.type("W1AX");
    m.fake.keyboard.press(Key::ascii(8));
    m.fake.keyboard.line("W");
    EXPECT_EQ(m.console.read_line("YOUR CALL: "), "W1AW");
    EXPECT_EQ(m.files.print_jobs[0], "YOUR CALL: W1AW\r\n");

    // Ctrl-C cuts the line: what was typed comes before the break's mark.
    m.fake.keyboard.type("QS");
    m.fake.keyboard.press(Key::ascii(3));
    m.fake.keyboard.press(Key::ascii('k'), 100);
    EXPECT_EQ(exit_status([&] { m.console.read_line("NEXT: "); }), 0);
    EXPECT_EQ(m.files.print_jobs[0],
              "YOUR CALL: W1AW\r\nNEXT: QS*Break*\r\nHit any key to return to system\r\n");
}

TEST(PrinterEcho, NoPrinterSoundsTheBellAndLeavesTheEchoOff) {
    LoggedMachine m;
    m.files.printer_ready = false;
    m.console.start_up();
    EXPECT_TRUE(m.console.keyboard_handler_key(Key::ext(ExtendedKey::PrintEcho)));
    EXPECT_EQ(m.display.bells, 1);
    m.files.printer_ready = true;
    m.console.print_text("TEXT", PrintEnd::NewLine);
    EXPECT_EQ(m.files.jobs_opened, 0);
}

// --- The end by break ------------------------------------------------------------------------

TEST_F(ProgramTest, BreakWritesAtTheCursorAndWaitsOnTheNextRow) {
    start();
    prompt_with_typing(21);
    fake.keyboard.type("xy");  // typed ahead: dropped, not taken as the awaited key
    fake.keyboard.break_mark = true;
    fake.keyboard.press(Key::ascii('k'), 100);
    EXPECT_EQ(exit_status([&] { console.break_check(); }), 0);
    EXPECT_TRUE(fake.keyboard.script.empty());

    ExpectedScreen e(attr(14, 1));
    e.text(21, 1, "ENTER YOUR COMMAND: ab", attr(15, 1));
    e.text(21, 23, "*Break*", attr(14, 1));
    e.text(22, 1, hit_any_key, attr(14, 1));
    EXPECT_TRUE(SameCells(console.screen(), e.s));
    EXPECT_TRUE(SameCells(fake.display.last, e.s));
    EXPECT_EQ(console.screen().row, 23);
    EXPECT_EQ(console.screen().column, 1);
    EXPECT_EQ(fake.display.restores, 1);
    EXPECT_GE(fake.speaker.stops, 1);
}

TEST_F(ProgramTest, BreakOnTheLastRowOfTheWindowScrollsItAndLeavesRowTwentyFive) {
    start();
    prompt_with_typing(24);
    console.locate(25, 1);
    console.print_text("ROW 25", PrintEnd::Stay);
    console.locate(24, 23);
    fake.keyboard.break_mark = true;
    fake.keyboard.press(Key::ext(ExtendedKey::F1), 100);
    EXPECT_EQ(exit_status([&] { console.break_check(); }), 0);

    ExpectedScreen e(attr(14, 1));
    e.text(22, 1, "ENTER YOUR COMMAND: ab", attr(15, 1));
    e.text(22, 23, "*Break*", attr(14, 1));
    // A row brought in takes the colours of the cell the cursor stood on.
    e.text(23, 1, hit_any_key, attr(15, 1));
    e.blanks(23, 32, 49, attr(15, 1));
    e.blanks(24, 1, 80, attr(15, 1));
    e.text(25, 1, "ROW 25", attr(15, 1));
    EXPECT_TRUE(SameCells(console.screen(), e.s));
    EXPECT_EQ(console.screen().row, 24);
}

TEST_F(ProgramTest, BreakAfterAFullRowWrapsOntoTheNextRow) {
    start();
    console.clear_screen();
    console.locate(10, 1);
    console.print_text(Text(80, '='), PrintEnd::Stay);
    fake.keyboard.break_mark = true;
    fake.keyboard.press(Key::ascii(13), 100);
    EXPECT_EQ(exit_status([&] { console.break_check(); }), 0);
    ExpectedScreen e;
    e.text(10, 1, Text(80, '='), attr(7, 0));
    e.text(11, 1, "*Break*", attr(7, 0));
    e.text(12, 1, hit_any_key, attr(7, 0));
    EXPECT_TRUE(SameCells(console.screen(), e.s));
}

TEST_F(ProgramTest, TheClosingWaitTakesNoModifierOrLockAsItsKey) {
    start();
    console.clear_screen();
    fake.keyboard.break_mark = true;
    fake.keyboard.press(Key::ext(ExtendedKey::Modifier), 100);
    fake.keyboard.press(Key::ext(ExtendedKey::Lock), 101);
    fake.keyboard.event(KeyEvent::Break, 102);
    fake.keyboard.press(Key::ascii('z'), 103);
    EXPECT_EQ(exit_status([&] { console.break_check(); }), 0);
    EXPECT_TRUE(fake.keyboard.script.empty());
}

TEST_F(ProgramTest, RedirectedBreakAndReportsDoNotWait) {
    struct Case {
        bool in, out;
    };
    for (const Case c : {Case{false, true}, Case{true, false}, Case{true, true}}) {
        for (int which = 0; which < 2; ++which) {
            testing::FakeMachine m;
            Console con{m.machine()};
            m.system.in_redirected = c.in;
            m.system.out_redirected = c.out;
            con.start_up();
            con.clear_screen();
            con.locate(21, 1);
            con.print_text("ENTER YOUR COMMAND: ab", PrintEnd::Stay);
            const ScreenState before = con.screen();
            // No key is scripted: a wait would throw ScriptExhausted.
            if (which == 0) {
                m.keyboard.break_mark = true;
                EXPECT_EQ(exit_status([&] { con.break_check(); }), 0);
            } else {
                EXPECT_EQ(exit_status([&] { con.report_fatal_error(ErrorCode::DiskFull); }), 1);
            }
            const std::string text = which == 0 ? "*Break*" : "Disk full in module NOVEX93  at";
            if (c.out) {
                EXPECT_THAT(m.system.stdout_bytes, ::testing::HasSubstr(text));
                EXPECT_TRUE(SameCells(con.screen(), before));
            } else {
                EXPECT_EQ(m.system.stdout_bytes, "");
                EXPECT_THAT(testing::row_text(con.screen(), which == 0 ? 21 : 22),
                            ::testing::HasSubstr(text));
            }
            for (int r = 1; r <= 25; ++r)
                EXPECT_THAT(testing::row_text(con.screen(), r),
                            ::testing::Not(::testing::HasSubstr("Hit any key")));
            EXPECT_EQ(m.display.restores, 1);
        }
    }
}

TEST_F(ProgramTest, RedirectedBreakWritesOnlyTheBreakText) {
    start(false, true);
    fake.keyboard.break_mark = true;
    EXPECT_EQ(exit_status([&] { console.break_check(); }), 0);
    EXPECT_EQ(fake.system.stdout_bytes, "*Break*");
}

// --- The short report and the signals --------------------------------------------------------

TEST_F(ProgramTest, ShortReportEndsWithStatusOneWithoutWaiting) {
    for (const char* message : {"DOS memory-arena error", "Far heap corrupt"}) {
        testing::FakeMachine m;
        Console con{m.machine()};
        m.system.out_redirected = true;
        con.start_up();
        EXPECT_EQ(exit_status([&] { con.short_report(message); }), 1);
        EXPECT_EQ(m.system.stdout_bytes, std::string("\r\n") + message + "\r\n");
        EXPECT_EQ(m.display.restores, 1);
    }
}

TEST_F(ProgramTest, TerminationEndsWithStatusOneWithoutWaitingEvenWithABreakMarked) {
    for (bool with_break : {false, true}) {
        testing::FakeMachine m;
        Console con{m.machine()};
        con.start_up();
        con.clear_screen();
        con.print_text("MENU", PrintEnd::Stay);
        const ScreenState before = con.screen();
        m.keyboard.terminated = true;
        m.keyboard.break_mark = with_break;
        EXPECT_EQ(exit_status([&] { con.break_check(); }), 1);
        EXPECT_TRUE(SameCells(con.screen(), before));
        EXPECT_EQ(m.display.restores, 1);
        EXPECT_GE(m.speaker.stops, 1);
    }
}

TEST_F(ProgramTest, BreakCheckWithNothingMarkedReturns) {
    start();
    EXPECT_EQ(exit_status([&] { console.break_check(); }), std::nullopt);
    EXPECT_EQ(fake.display.restores, 0);
}

TEST_F(ProgramTest, HangupDuringTheClosingWaitEndsTheWait) {
    start();
    console.clear_screen();
    fake.keyboard.break_mark = true;
    fake.keyboard.event(KeyEvent::Hangup, 100);
    EXPECT_EQ(exit_status([&] { console.break_check(); }), 0);
    EXPECT_EQ(fake.display.restores, 1);
}

}  // namespace
}  // namespace novex

namespace novex {
namespace {

// --- The message being typed -----------------------------------------------------------------

TEST(ProgramEnd, EveryEndButTheOrderlyOneKeepsTheMessageOnceAfterClosingAndSaysWhere) {
    struct EndCase {
        const char* label;
        std::function<void(Console&)> end;
        std::string report;  // standard output, the rescue line included
    };
    const std::string kept = "Message kept in /home/op/.local/state/novex/rescued.txt";
    const EndCase cases[] = {
        {"fatal error", [](Console& c) { c.select_channel(9); },
         "\r\nBad file name or number in module NOVEX93  at address "},
        {"break", [](Console& c) { c.end_by_break(); }, "*Break*\r\n" + kept + "\r\n"},
        {"signal", [](Console& c) { c.end_by_signal(); }, kept + "\r\n"},
        {"short report", [](Console& c) { c.short_report("Far heap corrupt"); },
         "\r\nFar heap corrupt\r\n" + kept + "\r\n"},
    };
    for (const EndCase& c : cases) {
        LoggedMachine m;
        m.system.out_redirected = true;
        m.console.start_up();
        m.console.open_output("NOVEX.TXT", 1, OpenMode::Append);
        int asked = 0;
        m.console.set_rescue([&] {
            ++asked;
            return std::string("RECORD");
        });
        asked = 0;  // the record staged for a crash
        m.log.events.clear();
        exit_status([&] { c.end(m.console); });
        EXPECT_EQ(asked, 1) << c.label;
        const std::vector<std::string>& e = m.log.events;
        const auto close = std::find(e.begin(), e.end(), "close C:\\WORK\\NOVEX.TXT");
        const auto rescue = std::find(e.begin(), e.end(), "rescue RECORD");
        EXPECT_TRUE(close < rescue && rescue != e.end()) << c.label;
        EXPECT_THAT(m.system.stdout_bytes, ::testing::StartsWith(c.report)) << c.label;
        EXPECT_THAT(m.system.stdout_bytes, ::testing::EndsWith(kept + "\r\n")) << c.label;
    }
}

TEST(ProgramEnd, NothingTypedOrTheRescueClearedKeepsNothingAndAFailureIsReported) {
    {
        LoggedMachine m;
        m.system.out_redirected = true;
        m.console.start_up();
        m.console.set_rescue([] { return std::string(); });
        exit_status([&] { m.console.end_by_signal(); });
        EXPECT_EQ(m.system.stdout_bytes, "");
        EXPECT_EQ(std::count(m.log.events.begin(), m.log.events.end(), "rescue "), 0);
    }
    {
        LoggedMachine m;
        m.system.out_redirected = true;
        m.console.start_up();
        m.console.set_rescue([] { return std::string("RECORD"); });
        m.console.clear_rescue();
        exit_status([&] { m.console.end_by_signal(); });
        EXPECT_EQ(m.system.stdout_bytes, "");
    }
    {
        LoggedMachine m;
        m.system.out_redirected = true;
        m.files.rescue_outcome = {false,
                                  "Message not kept: /home/op/.local/state/novex/rescued.txt: "
                                  "No space left on device"};
        m.console.start_up();
        m.console.set_rescue([] { return std::string("RECORD"); });
        exit_status([&] { m.console.short_report("Far heap corrupt"); });
        EXPECT_EQ(m.system.stdout_bytes,
                  "\r\nFar heap corrupt\r\nMessage not kept: "
                  "/home/op/.local/state/novex/rescued.txt: No space left on device\r\n");
    }
}

}  // namespace
}  // namespace novex
