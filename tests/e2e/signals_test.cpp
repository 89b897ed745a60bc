// Signals at every stage of the real program: the menu, the header, the addressee block, the
// review question, the text, while the files are written, inside the DOS shell. SIGTERM and
// SIGHUP end it in order (status 1, the files closed and synced, the terminal's modes as they
// were), and so does every other signal whose default action would end the process, at the
// menu and in a field; SIGINT is Ctrl-Break (the closing wait, status 0), except in the DOS
// shell, where it belongs to the shell; SIGKILL while the files are written leaves the log's
// earlier records as they were. Every case compares the log whole, and the rescue file: what
// was typed, as a record, after every end but SIGKILL's, nothing where no message was typed.
//
// The files are caught while being written by a message copy that cannot take them: a FIFO
// whose pipe has room for 700 bytes only, held open by the test and never read. The program
// then waits on its write with the log open and part of the record on its way.
//
// Besides: SIGTSTP from a job-control shell (the terminal given back while stopped, taken again
// and the screen drawn whole after fg); SIGTERM and SIGHUP while the terminal takes nothing
// (its output stopped, as by XOFF); the DOS shell's leftovers, SIGHUP ignored, gone with it;
// standard descriptors closed at start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/testing/scratch_dir.h"
#include "platform/testing/screen_compare.h"
#include "tests/e2e/reliability_rig.h"

namespace novex {
namespace {

using namespace e2e::reliability;
using e2e::novex_binary;
using e2e::PtyOptions;
using e2e::PtySession;
using testing::ScratchDir;

const std::string earlier_log = "EARLIER RECORD ONE\r\nEARLIER RECORD TWO\r\n";
constexpr size_t pipe_room = 700;

struct SignalCase {
    Stage stage;
    int sig;
};

// Every signal whose default action would end the process, besides SIGTERM and SIGHUP (and the
// crashes, and SIGKILL, which no program can catch).
const std::vector<int> other_ending_signals = {
    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF,  SIGSYS,       SIGTRAP,
    SIGPIPE, SIGPOLL, SIGXCPU, SIGSTKFLT, SIGPWR,    SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};

std::string signal_name(int s) {
    if (s == SIGRTMIN) return "Sigrtmin";
    if (s == SIGRTMAX) return "Sigrtmax";
    if (s > SIGRTMIN && s < SIGRTMAX) return "Sigrtmin" + std::to_string(s - SIGRTMIN);
    std::string name = std::string("Sig") + sigabbrev_np(s);
    for (size_t i = 3; i < name.size(); ++i) name[i] = static_cast<char>(std::tolower(name[i]));
    return name;
}

std::string case_name(const SignalCase& c) {
    return std::string(stage_name(c.stage)) + signal_name(c.sig);
}

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << case_name(c);
}

// A FIFO as the message copy, with a pipe that has room for `room` bytes more.
struct NarrowFifo {
    int fd = -1;
    NarrowFifo(const std::string& path, size_t room) {
        if (mkfifo(path.c_str(), 0644) != 0) return;
        fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        const int size = fcntl(fd, F_SETPIPE_SZ, 4096);
        const std::string fill(static_cast<size_t>(size) - room, '#');
        if (size < static_cast<int>(room) ||
            write(fd, fill.data(), fill.size()) != static_cast<ssize_t>(fill.size())) {
            close(fd);
            fd = -1;
        }
    }
    // Waits until the program has filled the pipe: it then waits on its next byte.
    bool wait_full(double seconds) const {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        while (std::chrono::steady_clock::now() < until) {
            int waiting = 0;
            if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting >= fcntl(fd, F_GETPIPE_SZ))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    ~NarrowFifo() {
        if (fd >= 0) close(fd);
    }
};

class Signals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Signals, EndInOrderAndKeepTheLog) {
    const auto [stage, sig] = GetParam();
    ScratchDir dir;
    dir.write("NOVEX.TXT", earlier_log);
    Message m;
    std::unique_ptr<NarrowFifo> fifo;
    if (stage == Stage::Writing) {
        m.header[6] = "slow";
        fifo = std::make_unique<NarrowFifo>(dir.file("SLOW"), pipe_room);
        ASSERT_GE(fifo->fd, 0) << "no FIFO with a narrow pipe";
    }
    PtySession s(noting_modes(dir.path()));
    ASSERT_TRUE(type_until(s, m, stage));
    const pid_t novex = program_pid(s.pid());
    ASSERT_GT(novex, 0);
    if (stage == Stage::Writing) {
        const std::string real = std::filesystem::canonical(dir.path()).string();
        ASSERT_TRUE(holds_open(novex, {real + "/SLOW", real + "/NOVEX.TXT"}))
            << "the program never opened both files";
        ASSERT_TRUE(fifo->wait_full(30)) << "the copy never filled its pipe";
    }
    kill(novex, sig);

    // What the log holds at the end: untouched before the files are written; while they are,
    // the earlier records and, for an end in order, the record as far as it had gone.
    std::string expected_log = earlier_log;
    int expected_status = sig == SIGINT ? 0 : 1;
    // The log's record is written in one piece at its close, and an end before that takes
    // out whatever reached it: the log is always as it was. What was typed is rescued, on
    // every end but SIGKILL's.
    std::string expected_rescue = rescued_at(m, stage);
    if (sig == SIGKILL) {
        expected_status = 128 + SIGKILL;
        expected_rescue.clear();
    }

    if (sig == SIGINT && stage == Stage::Shell) {
        // The shell's own Ctrl-C: the program stays; EXIT leads back to the menu.
        s.send("exit\r");
        ASSERT_TRUE(s.wait_for(21, 1, "ENTER YOUR COMMAND: ", 20));
        ASSERT_TRUE(cursor_at(s, 21, 21));
        s.send("x\r");
    } else if (sig == SIGINT && stage == Stage::Writing) {
        // The break waits for the next wait for a key; the stuck copy times out first.
        expected_status = 1;
        ASSERT_TRUE(shows_text(s, "Device timeout in module NOVEX93  at address ", 60));
        EXPECT_TRUE(shows_text(s, "Message kept in " + s.state_home() + "/novex/rescued.txt"));
        ASSERT_TRUE(shows_text(s, "Hit any key to return to system"));
        keys_until_exit(s);
    } else if (sig == SIGINT) {
        ASSERT_TRUE(shows_text(s, "*Break*"));
        if (!expected_rescue.empty()) {
            EXPECT_TRUE(shows_text(s, "Message kept in " + s.state_home() + "/novex/rescued.txt"));
        }
        ASSERT_TRUE(shows_text(s, "Hit any key to return to system"));
        keys_until_exit(s);
    }
    // 20 seconds: ample for an end, and short of the 30 seconds a stuck device may take.
    EXPECT_EQ(s.wait_exit(20), expected_status);
    EXPECT_EQ(dir.read("NOVEX.TXT"), expected_log);
    EXPECT_EQ(s.rescued(), expected_rescue);
    if (sig == SIGTERM && !expected_rescue.empty()) {
        EXPECT_TRUE(shows_text(s, "Message kept in " + s.state_home() + "/novex/rescued.txt"));
    }
    if (stage != Stage::Writing) {
        EXPECT_FALSE(dir.exists("42"));
    }
    if (sig != SIGKILL) {
        EXPECT_FALSE(dir.read(".before").empty());
        EXPECT_EQ(dir.read(".after"), dir.read(".before")) << "the terminal's modes";
    }
}

std::vector<SignalCase> all_cases() {
    std::vector<SignalCase> cases;
    for (Stage stage : {Stage::Menu, Stage::Header, Stage::Addressee, Stage::Review, Stage::Text,
                        Stage::Writing, Stage::Shell})
        for (int sig : {SIGTERM, SIGHUP, SIGINT}) cases.push_back({stage, sig});
    cases.push_back({Stage::Writing, SIGKILL});
    for (Stage stage : {Stage::Menu, Stage::Header})
        for (int sig : other_ending_signals) cases.push_back({stage, sig});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryStage, Signals, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) { return case_name(info.param); });

// The state letter of a process in /proc (R, S, T for stopped, Z for a zombie); 0 once it is gone.
char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

bool state_becomes(pid_t pid, const std::string& states, double seconds = 20) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (std::chrono::steady_clock::now() < until) {
        if (states.find(process_state(pid)) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The program run by a job-control shell, as at an operator's prompt: the shell notes the
// terminal's modes before the program, when the program has stopped (.stopped, with a line on
// the screen) and after it; a line typed at the shell then brings the program back with fg.
PtyOptions under_job_control(const std::string& dir) {
    PtyOptions o;
    o.cwd = dir;
    o.unset_env = {"COMSPEC"};
    o.binary = "/bin/bash";
    o.args = {"-c", "set -m; stty -g > .before; '" + novex_binary() +
                        "'; status=$?; while [ $status -eq 148 ]; do stty -g > .stopped; "
                        "echo 'Stopped at the shell'; read line; fg > /dev/null; status=$?; "
                        "done; stty -g > .after; exit $status"};
    return o;
}

class Stop : public ::testing::TestWithParam<Stage> {};

// SIGTSTP: the terminal's modes as before while the program is stopped and the shell writes on
// the screen; after fg the screen drawn whole as it was and the program taking keys again.
TEST_P(Stop, GivesTheTerminalBackAndTakesItAgain) {
    const Stage stage = GetParam();
    ScratchDir dir;
    dir.write("NOVEX.TXT", earlier_log);
    Message m;
    PtySession s(under_job_control(dir.path()));
    ASSERT_TRUE(type_until(s, m, stage));
    const pid_t novex = program_pid(s.pid());
    ASSERT_GT(novex, 0);
    const ScreenState before = s.screen();

    kill(novex, SIGTSTP);
    ASSERT_TRUE(state_becomes(novex, "T")) << "the program did not stop";
    ASSERT_TRUE(shows_text(s, "Stopped at the shell"));
    EXPECT_FALSE(dir.read(".before").empty());
    EXPECT_EQ(dir.read(".stopped"), dir.read(".before")) << "the terminal's modes while stopped";

    s.send("\r");  // the shell's line, then fg
    EXPECT_TRUE(s.wait_until([&](const ScreenState& now) {
        return bool(testing::SameCells(now, before)) && now.row == before.row &&
               now.column == before.column;
    }));
    EXPECT_TRUE(testing::SameCells(s.screen(), before));
    EXPECT_TRUE(cursor_at(s, before.row, before.column));

    // Keys arrive one by one again, Enter as Enter.
    if (stage == Stage::Menu) {
        s.send("x\r");
        EXPECT_EQ(s.wait_exit(20), 0);
    } else if (stage == Stage::Shell) {
        s.send("exit\r");
        ASSERT_TRUE(s.wait_for(21, 1, "ENTER YOUR COMMAND: ", 20));
        ASSERT_TRUE(cursor_at(s, 21, 21));
        s.send("x\r");
        EXPECT_EQ(s.wait_exit(20), 0);
    } else {
        s.send(m.header[3] + "\r");
        EXPECT_TRUE(cursor_at(s, header_places[4][0], header_places[4][1]));
        kill(novex, SIGTERM);
        EXPECT_EQ(s.wait_exit(20), 1);
    }
    EXPECT_EQ(dir.read(".after"), dir.read(".before")) << "the terminal's modes";
    EXPECT_EQ(dir.read("NOVEX.TXT"), earlier_log);
    // The four header fields typed, the last after the stop; nothing where no message was.
    Typed typed = typed_until(m, stage);
    if (stage == Stage::Header) typed.header[3] = upper(m.header[3]);
    EXPECT_EQ(s.rescued(), typed.anything ? record_of(typed) : "");
}

INSTANTIATE_TEST_SUITE_P(MenuFieldAndShell, Stop,
                         ::testing::Values(Stage::Menu, Stage::Header, Stage::Shell),
                         [](const auto& info) { return std::string(stage_name(info.param)); });

// The system call the program's main thread sleeps in, from /proc (-1 when it is not asleep in
// one).
long sleeping_in(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (!(in >> number)) return -1;
    return number;
}

struct StallCase {
    Stage stage;
    int sig;
};

void PrintTo(const StallCase& c, std::ostream* os) {
    *os << stage_name(c.stage) << signal_name(c.sig);
}

class Stall : public ::testing::TestWithParam<StallCase> {};

// A terminal that takes nothing (its output stopped, as XOFF or a stalled link would): a key
// is read, its echo cannot go out, and the signal still ends the program in order.
TEST_P(Stall, EndsWhileTheTerminalTakesNothing) {
    const auto [stage, sig] = GetParam();
    ScratchDir dir;
    dir.write("NOVEX.TXT", earlier_log);
    Message m;
    PtySession s(noting_modes(dir.path()));
    ASSERT_TRUE(type_until(s, m, stage));
    const pid_t novex = program_pid(s.pid());
    ASSERT_GT(novex, 0);

    const int terminal =
        open(("/proc/" + std::to_string(novex) + "/fd/0").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(tcflow(terminal, TCOOFF), 0);
    s.send("e");
    // The key taken, and the program asleep on its way out: in write(2) itself or in poll(2)
    // for room, no longer in its key wait (ppoll).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool stuck = false;
    while (!stuck && std::chrono::steady_clock::now() < until) {
        int unread = -1;
        const long call = sleeping_in(novex);
        stuck = ioctl(terminal, FIONREAD, &unread) == 0 && unread == 0 &&
                (call == SYS_write || call == SYS_poll);
        if (!stuck) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(stuck) << "the program never waited on its output";

    kill(novex, sig);
    // The terminal's output stays stopped; only this test's hold on it goes, so that the end of
    // the output can be seen.
    close(terminal);
    EXPECT_EQ(s.wait_exit(20), 1);
    EXPECT_FALSE(dir.read(".before").empty());
    EXPECT_EQ(dir.read(".after"), dir.read(".before")) << "the terminal's modes";
    EXPECT_EQ(dir.read("NOVEX.TXT"), earlier_log);
    // In a field the key that could not be echoed is part of what was typed.
    Typed typed = typed_until(m, stage);
    if (stage == Stage::Header) typed.header[3] = "E";
    EXPECT_EQ(s.rescued(), typed.anything ? record_of(typed) : "");
}

INSTANTIATE_TEST_SUITE_P(
    MenuAndField, Stall,
    ::testing::Values(StallCase{Stage::Menu, SIGTERM}, StallCase{Stage::Menu, SIGHUP},
                      StallCase{Stage::Header, SIGTERM}, StallCase{Stage::Header, SIGHUP}),
    [](const auto& info) {
        return std::string(stage_name(info.param.stage)) + signal_name(info.param.sig);
    });

struct LeftoverCase {
    const char* name;
    const char* redirect;  // what the leftover's descriptors are: the DOS shell's terminal, or not
    bool terminate;        // SIGTERM in the DOS shell; else EXIT and X
};

void PrintTo(const LeftoverCase& c, std::ostream* os) {
    *os << c.name;
}

class DosShellLeftover : public ::testing::TestWithParam<LeftoverCase> {};

// A process the DOS shell left running in the background, SIGHUP ignored: gone once the program
// has ended, whether it holds the DOS shell's terminal or not.
TEST_P(DosShellLeftover, EndsWithTheProgram) {
    const LeftoverCase c = GetParam();
    ScratchDir dir;
    dir.write("NOVEX.TXT", earlier_log);
    dir.write("LEFTOVER.SH", std::string("trap '' HUP\necho $$ > leftover.pid\nexec sleep 300") +
                                 c.redirect + "\n");
    PtySession s(noting_modes(dir.path()));
    ASSERT_TRUE(type_until(s, Message{}, Stage::Shell));
    s.send("sh LEFTOVER.SH &\r");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pid_t leftover = 0;
    while (leftover <= 0 && std::chrono::steady_clock::now() < until) {
        if (dir.exists("leftover.pid")) leftover = std::atoi(dir.read("leftover.pid").c_str());
        if (leftover <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(leftover, 0) << "the background process never started";
    ASSERT_TRUE(state_becomes(leftover, "S")) << "no sleep in the background";

    if (c.terminate) {
        kill(program_pid(s.pid()), SIGTERM);
        EXPECT_EQ(s.wait_exit(20), 1);
    } else {
        s.send("exit\r");
        ASSERT_TRUE(s.wait_for(21, 1, "ENTER YOUR COMMAND: ", 20));
        ASSERT_TRUE(cursor_at(s, 21, 21));
        s.send("x\r");
        EXPECT_EQ(s.wait_exit(20), 0);
    }
    // Gone, or a zombie left to whoever reaps orphans here.
    EXPECT_TRUE(state_becomes(leftover, std::string(1, '\0') + "Z")) << "the leftover still runs";
    if (process_state(leftover) != 0 && process_state(leftover) != 'Z') kill(leftover, SIGKILL);
    EXPECT_EQ(dir.read(".after"), dir.read(".before")) << "the terminal's modes";
    EXPECT_EQ(s.rescued(), "") << "no message was typed";
}

INSTANTIATE_TEST_SUITE_P(HoldingTheTerminalOrNot, DosShellLeftover,
                         ::testing::Values(LeftoverCase{"HoldingTheTerminalSigterm", "", true},
                                           LeftoverCase{"LetGoOfTheTerminalSigterm",
                                                        " </dev/null >/dev/null 2>&1", true},
                                           LeftoverCase{"HoldingTheTerminalExit", "", false},
                                           LeftoverCase{"LetGoOfTheTerminalExit",
                                                        " </dev/null >/dev/null 2>&1", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ClosedCase {
    const char* name;
    std::vector<int> closed;
};

void PrintTo(const ClosedCase& c, std::ostream* os) {
    *os << c.name;
}

class ClosedAtStart : public ::testing::TestWithParam<ClosedCase> {};

// Standard descriptors closed at start: /dev/null in their place, nothing of the program's own
// on their numbers, and the break's report with its closing wait on the screen.
TEST_P(ClosedAtStart, OpenedOnDevNull) {
    const ClosedCase c = GetParam();
    ScratchDir dir;
    dir.write("NOVEX.TXT", earlier_log);
    PtyOptions o = noting_modes(dir.path());
    std::string closing;
    for (int fd : c.closed) closing += " " + std::to_string(fd) + "<&-";
    o.args = {"-c", "stty -g > .before; '" + novex_binary() + "'" + closing +
                        "; status=$?; stty -g > .after; exit $status"};
    PtySession s(o);
    ASSERT_TRUE(type_until(s, Message{}, Stage::Menu));
    const pid_t novex = program_pid(s.pid());
    ASSERT_GT(novex, 0);
    for (int fd : {0, 1, 2}) {
        char target[256] = {};
        const std::string link = "/proc/" + std::to_string(novex) + "/fd/" + std::to_string(fd);
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        const bool closed = std::find(c.closed.begin(), c.closed.end(), fd) != c.closed.end();
        EXPECT_EQ(n > 0 && std::string(target) == "/dev/null", closed) << fd << ": " << target;
    }
    kill(novex, SIGINT);
    EXPECT_TRUE(shows_text(s, "*Break*"));
    EXPECT_TRUE(shows_text(s, "Hit any key to return to system"));
    keys_until_exit(s);
    EXPECT_EQ(s.wait_exit(20), 0);
    EXPECT_EQ(dir.read(".after"), dir.read(".before")) << "the terminal's modes";
    EXPECT_EQ(dir.read("NOVEX.TXT"), earlier_log);
    EXPECT_EQ(s.rescued(), "") << "no message was typed";
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedAtStart,
                         ::testing::Values(ClosedCase{"Input", {0}}, ClosedCase{"Output", {1}},
                                           ClosedCase{"Error", {2}},
                                           ClosedCase{"AllThree", {0, 1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace novex
