// The child in its pseudo-terminal: what it writes lands in the screen model, keys reach it, its
// start failures are reported, and a lost terminal hangs it up. Each test runs the runner in a
// process of its own whose controlling terminal is a fresh pseudo-terminal, as the editor's is.
#include "platform/process/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/signals.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/screen_compare.h"

namespace novex {
namespace {

using testing::attr;
using testing::ExpectedScreen;
using testing::SameCells;

// Counts presents and bells instead of drawing. The counts are made in the forked process, so a
// test sees them only once they are copied into an Outcome.
struct RecordingDisplay : Display {
    int presents = 0;
    int bells = 0;
    void present(const ScreenState&) override { ++presents; }
    void bell() override { ++bells; }
    void restore() override {}
};

// Passes from the forked process to the test as raw bytes through a pipe, so its members must stay
// plain values: a string or pointer would refer to the other process's memory.
struct Outcome {
    RunResult result = RunResult::Done;
    ScreenState screen;
    int presents = 0;
    int bells = 0;
    double cpu_seconds = 0;  // what the runner's process spent while the child ran
};

// The terminal the runner stands on, not the child's. `outside` gets the master by reference, so
// that a test which closes it can set it to -1 and keep in_terminal from closing it again.
struct Terminal {
    int rows = 25;
    // Acts on the terminal from outside once the runner's process has put it into raw mode.
    std::function<void(int& master, pid_t runner)> outside;
};

std::vector<std::string> environment() {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TERM=xterm", "LC_ALL=C"};
    return env;
}

// Runs `body` (which calls the runner) in a process whose controlling terminal is a new
// pseudo-terminal, and brings back what it found.
Outcome in_terminal(const Terminal& terminal,
                    const std::function<RunResult(PtyProcessRunner&, ScreenState&)>& body,
                    ScreenState start = ExpectedScreen(attr(7, 0)).s) {
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(terminal.rows);
    // Wider than the 80 columns the runner gives its child, so a child that took over this width
    // would show it.
    size.ws_col = 100;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    // One pipe brings back the Outcome, the other a single byte that says the terminal is raw.
    int result_pipe[2], ready_pipe[2];
    EXPECT_EQ(pipe(result_pipe), 0);
    EXPECT_EQ(pipe(ready_pipe), 0);

    const pid_t pid = fork();
    if (pid == 0) {
        // A copy of the master left open here would keep the terminal alive after a test closes
        // its own, and no hang-up would come.
        close(master);
        close(result_pipe[0]);
        close(ready_pipe[0]);
        alarm(30);  // a runner that never returns fails the test instead of hanging it
        // This process leads the terminal's session, so the kernel sends it SIGHUP when the master
        // closes; by default that would end it before it could report its result.
        signal(SIGHUP, SIG_IGN);
        // A new session has no controlling terminal, which TIOCSCTTY requires; setsid works here
        // because a freshly forked process leads no group.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        auto tty = Tty::open();
        if (!tty) _exit(90);
        tty->enter_raw();
        (void)!write(ready_pipe[1], "r", 1);
        RecordingDisplay display;
        PtyProcessRunner runner(*tty, display);
        Outcome out;
        // The runner draws into this copy in place, so the same member is the screen the child
        // finds and the one it leaves.
        out.screen = start;
        // User plus system time of this process alone, children not counted: 0.25 s of user and
        // 0.05 s of system time give 0.3.
        const auto cpu = [] {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        };
        const double cpu_before = cpu();
        out.result = body(runner, out.screen);
        out.cpu_seconds = cpu() - cpu_before;
        out.presents = display.presents;
        out.bells = display.bells;
        (void)!write(result_pipe[1], &out, sizeof out);
        // Leaves without unwinding or exit handlers, so that this copy of the test program neither
        // runs further tests nor flushes output buffered before the fork.
        _exit(0);
    }
    // With the write ends closed here, a runner that dies early gives an end of file, and the
    // reads below fall short instead of blocking.
    close(slave);
    close(result_pipe[1]);
    close(ready_pipe[1]);
    char ready;
    EXPECT_EQ(read(ready_pipe[0], &ready, 1), 1);
    close(ready_pipe[0]);
    if (terminal.outside) terminal.outside(master, pid);

    Outcome out;
    size_t got = 0;
    char* bytes = reinterpret_cast<char*>(&out);
    ssize_t n;
    // A pipe may hand over the bytes in pieces. Reading comes before waitpid, since a writer
    // blocked on a full pipe would never exit.
    while (got < sizeof out && (n = read(result_pipe[0], bytes + got, sizeof out - got)) > 0)
        got += static_cast<size_t>(n);
    close(result_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(got, sizeof out);
    if (master >= 0) close(master);
    return out;
}

RunResult sh(PtyProcessRunner& runner, ScreenState& screen, const std::string& script) {
    return runner.run("/bin/sh", {"-c", script}, environment(), screen);
}

// Starting at row 3 in colour 14, "plain" keeps the screen's own attribute. Bold red becomes 12,
// and 44 adds background 1 from column 4, just after "red". The second newline leaves the cursor
// at row 5, column 1.
TEST(PtyProcessRunnerTest, ChildWritesTextAndColoursOnTheScreenItFinds) {
    ExpectedScreen start(attr(14, 0));
    start.text(1, 1, "EDITOR", attr(15, 1));
    start.s.row = 3;
    start.s.column = 1;
    const Outcome out = in_terminal(
        {},
        [](PtyProcessRunner& runner, ScreenState& screen) {
            return sh(runner, screen,
                      "printf 'plain\\n\\033[1;31mred\\033[44m on blue\\033[0m\\n'");
        },
        start.s);
    EXPECT_EQ(out.result, RunResult::Done);
    ExpectedScreen e(attr(14, 0));
    e.text(1, 1, "EDITOR", attr(15, 1));
    e.text(3, 1, "plain", attr(14, 0));
    e.text(4, 1, "red", attr(12, 0));
    e.text(4, 4, " on blue", attr(12, 1));
    EXPECT_TRUE(SameCells(out.screen, e.s));
    EXPECT_EQ(std::make_pair(out.screen.row, out.screen.column), std::make_pair(5, 1));
    EXPECT_GE(out.presents, 1);
}

// The real terminal is already raw when the child starts, so "icanon" can only come from the saved
// start-up modes. The grep also lets "-icanon" through, so that a wrong mode shows up on the
// screen.
TEST(PtyProcessRunnerTest, ChildHasTheStartUpModesAnd25RowsOr24OnA24RowTerminal) {
    for (int rows : {40, 24}) {
        Terminal terminal;
        terminal.rows = rows;
        const Outcome out = in_terminal(terminal, [](PtyProcessRunner& runner, ScreenState& s) {
            // Cooked modes as found at start: the line discipline echoes and maps NL to CR NL.
            return sh(runner, s, "stty size; stty -a | grep -o -- ' -\\?icanon' | tr -d ' '");
        });
        EXPECT_EQ(out.result, RunResult::Done);
        const int expected_rows = rows == 24 ? 24 : 25;
        ExpectedScreen e(attr(7, 0));
        e.text(1, 1, std::to_string(expected_rows) + " 80", attr(7, 0));
        e.text(2, 1, "icanon", attr(7, 0));
        EXPECT_TRUE(SameCells(out.screen, e.s)) << rows;
    }
}

TEST(PtyProcessRunnerTest, KeysReachTheChildAndItsCtrlCIsItsOwn) {
    const testing::ScratchDir scratch;
    const std::string mark = scratch.file("line-read");
    Terminal terminal;
    terminal.outside = [&](int& master, pid_t) {
        (void)!write(master, "abc\r", 4);
        // The interrupt flushes what the child has not read yet: it comes after the line.
        for (int i = 0; i < 2000 && access(mark.c_str(), F_OK) != 0; ++i) usleep(10000);
        (void)!write(master, "\x03", 1);
    };
    const Outcome out = in_terminal(terminal, [&](PtyProcessRunner& runner, ScreenState& s) {
        return sh(runner, s,
                  "trap 'echo caught; exit 0' INT; read line; echo \"got:$line\"; "
                  "touch " +
                      mark + "; while :; do sleep 1; done");
    });
    EXPECT_EQ(out.result, RunResult::Done);
    ExpectedScreen e(attr(7, 0));
    // This row is the echo of the child's line discipline, which also turns the typed carriage
    // return into the newline that `read` waits for.
    e.text(1, 1, "abc", attr(7, 0));
    e.text(2, 1, "got:abc", attr(7, 0));
    e.text(3, 1, "^Ccaught", attr(7, 0));  // the child's line discipline echoes its interrupt
    EXPECT_TRUE(SameCells(out.screen, e.s));
}

TEST(PtyProcessRunnerTest, ChildThatLetsGoOfItsTerminalIsAwaitedWithoutSpinning) {
    const Outcome out = in_terminal({}, [](PtyProcessRunner& runner, ScreenState& s) {
        // An exec with redirections alone keeps the shell running, so it lives a second longer
        // with no standard stream on the terminal.
        return sh(runner, s, "echo before; exec >/dev/null 2>&1 </dev/null; sleep 1");
    });
    EXPECT_EQ(out.result, RunResult::Done);
    ExpectedScreen e(attr(7, 0));
    e.text(1, 1, "before", attr(7, 0));
    EXPECT_TRUE(SameCells(out.screen, e.s));
    // A second of waiting is nearly no work: a loop around a terminal that only reports its
    // hang-up would take the whole second.
    EXPECT_LT(out.cpu_seconds, 0.5);
}

TEST(PtyProcessRunnerTest, ProgramThatCannotBeStartedIsReportedBeforeAnythingIsDrawn) {
    const testing::ScratchDir scratch;
    const std::string dir = scratch.path().string();
    const std::string text_file = dir + "/notes.txt";
    const std::string bad_program = dir + "/garbage";
    std::FILE* f = std::fopen(text_file.c_str(), "w");
    std::fputs("just text\n", f);
    std::fclose(f);
    f = std::fopen(bad_program.c_str(), "w");
    std::fputs("\x7f\x01\x02garbage", f);
    std::fclose(f);
    // With execute permission the file is refused for its format; notes.txt, left without it, is
    // refused for access.
    chmod(bad_program.c_str(), 0755);

    // The first four fail in exec and come back through the report pipe; the D: path maps to an
    // empty program name and returns before any fork.
    for (const std::string& path :
         {dir + "/missing", text_file, bad_program, dir, std::string("D:\\COMMAND.COM")}) {
        const Outcome out = in_terminal({}, [&](PtyProcessRunner& runner, ScreenState& s) {
            return runner.run(path, {}, environment(), s);
        });
        EXPECT_EQ(out.result, RunResult::NotFound) << path;
        EXPECT_EQ(out.presents, 0) << path;
        EXPECT_TRUE(SameCells(out.screen, ExpectedScreen(attr(7, 0)).s)) << path;
    }
}

TEST(PtyProcessRunnerTest, LostTerminalHangsTheChildUpAndKillsOneThatIgnoresIt) {
    const testing::ScratchDir scratch;
    const std::string mark = scratch.file("deaf");
    Terminal terminal;
    terminal.outside = [&](int& master, pid_t) {
        // 2000 tries of 10 ms wait about 20 s, inside the 30 s alarm.
        for (int i = 0; i < 2000 && access(mark.c_str(), F_OK) != 0; ++i) usleep(10000);
        close(master);
        master = -1;
    };
    const Outcome out = in_terminal(terminal, [&](PtyProcessRunner& runner, ScreenState& s) {
        // The sleep inherits the ignored SIGHUP and would outlast the alarm, so the run returns in
        // time only if SIGKILL follows the grace period.
        return sh(runner, s, "trap '' HUP; touch " + mark + "; sleep 60");
    });
    EXPECT_EQ(out.result, RunResult::Terminated);
}

// A signal to the editor while the child runs, sent once the child is ready for it.
Outcome signalled(int signal, const std::string& script) {
    const testing::ScratchDir scratch;
    const std::string mark = scratch.file("ready");
    Terminal terminal;
    terminal.outside = [&](int&, pid_t runner) {
        for (int i = 0; i < 2000 && access(mark.c_str(), F_OK) != 0; ++i) usleep(10000);
        // Goes to the runner's process alone, so the child gets only what the runner passes on.
        kill(runner, signal);
    };
    const Outcome out = in_terminal(terminal, [&](PtyProcessRunner& runner, ScreenState& s) {
        signals::install();
        // The mark is made after the script, so a trap set there is in place before the signal
        // comes.
        return sh(runner, s, script + "; touch " + mark + "; while :; do sleep 1; done");
    });
    return out;
}

TEST(PtyProcessRunnerTest, CtrlBreakGoesToTheChild) {
    const Outcome out = signalled(SIGINT, "trap 'echo interrupted; exit 0' INT");
    EXPECT_EQ(out.result, RunResult::Done);
    ExpectedScreen e(attr(7, 0));
    // No "^C" stands before the text, unlike a typed Ctrl-C: the signal is sent with kill and
    // never passes the line discipline that would echo it.
    e.text(1, 1, "interrupted", attr(7, 0));
    EXPECT_TRUE(SameCells(out.screen, e.s));
}

TEST(PtyProcessRunnerTest, TerminationRequestHangsTheChildUp) {
    // The child would loop forever, so the run can end only through the hang-up.
    for (int signal : {SIGTERM, SIGHUP}) {
        const Outcome out = signalled(signal, "echo running");
        EXPECT_EQ(out.result, RunResult::Terminated) << signal;
    }
}

TEST(PtyProcessRunnerTest, InterpreterPathsWrittenTheDosWayAreMapped) {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string own(exe, static_cast<size_t>(n));
    // Built from the running program's own path, as the runner does; the interpreter need not
    // exist, since the name is put together without looking for it.
    own = own.substr(0, own.rfind('/')) + "/novex-command";
    EXPECT_EQ(PtyProcessRunner::program_path("\\COMMAND.COM"), own);
    EXPECT_EQ(PtyProcessRunner::program_path("c:\\command.com"), own);
    EXPECT_EQ(PtyProcessRunner::program_path("/bin/sh"), "/bin/sh");
    EXPECT_EQ(PtyProcessRunner::program_path("C:\\BIN\\SH"), "/bin/sh");
    EXPECT_EQ(PtyProcessRunner::program_path("D:\\COMMAND.COM"), "");
}

}  // namespace
}  // namespace novex
