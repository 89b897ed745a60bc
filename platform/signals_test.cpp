#include "platform/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace novex {
namespace {

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

class SignalsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(signals::install());
        signals::drain_wake();
        signals::take_break();
        signals::take_resize();
    }
};

TEST_F(SignalsTest, InterruptSetsTheBreakMarkAndWakes) {
    ASSERT_FALSE(readable(signals::wake_fd()));
    raise(SIGINT);
    EXPECT_TRUE(readable(signals::wake_fd()));
    signals::drain_wake();
    EXPECT_FALSE(readable(signals::wake_fd()));
    // The event is reported once; the mark stays until taken.
    EXPECT_TRUE(signals::take_break_event());
    EXPECT_FALSE(signals::take_break_event());
    EXPECT_TRUE(signals::take_break());
    EXPECT_FALSE(signals::take_break());
}

TEST_F(SignalsTest, TakingTheBreakAlsoDropsItsUnreportedEvent) {
    signals::mark_break();
    EXPECT_TRUE(signals::take_break());
    EXPECT_FALSE(signals::take_break_event());
}

TEST_F(SignalsTest, WindowChangeSetsTheResizeFlag) {
    raise(SIGWINCH);
    EXPECT_TRUE(readable(signals::wake_fd()));
    EXPECT_TRUE(signals::take_resize());
    EXPECT_FALSE(signals::take_resize());
}

TEST_F(SignalsTest, BrokenPipeIsAnErrorNotAnEnd) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[0]);
    EXPECT_EQ(write(p[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    EXPECT_FALSE(signals::termination_requested());
    close(p[1]);
}

TEST_F(SignalsTest, StopAndContinueAreReportedOnceEach) {
    raise(SIGTSTP);
    EXPECT_TRUE(readable(signals::wake_fd()));
    EXPECT_TRUE(signals::take_stop_request());
    EXPECT_FALSE(signals::take_stop_request());
    raise(SIGCONT);
    EXPECT_TRUE(signals::take_continued());
    EXPECT_FALSE(signals::take_continued());
}

// Sends `sig` to `pid` from another process, as kill(1) would.
void send_from_elsewhere(pid_t pid, int sig) {
    const pid_t sender = fork();
    if (sender == 0) {
        kill(pid, sig);
        std::_Exit(0);
    }
    int status = 0;
    waitpid(sender, &status, 0);
}

// In a process of its own: `sig` sent by another process asks for the end, the wake pipe and the
// termination descriptor say so, and the process lives on.
[[noreturn]] void end_asked_for_by(int sig) {
    signals::install();
    const bool before = signals::termination_requested() || readable(signals::termination_fd());
    send_from_elsewhere(getpid(), sig);
    // Delivered once the sender has ended at the latest.
    const bool after = signals::termination_requested() && readable(signals::wake_fd()) &&
                       readable(signals::termination_fd());
    std::_Exit(!before && after ? 0 : 1);
}

// Every signal whose default action would end the process.
TEST(SignalsDeathTest, EveryEndingSignalRequestsAnOrderlyEnd) {
    const std::vector<int> ending = {
        SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM, SIGPROF,      SIGSYS,
        SIGTRAP, SIGPIPE, SIGPOLL, SIGXCPU, SIGSTKFLT, SIGPWR,  SIGRTMIN,  SIGRTMIN + 1, SIGRTMAX};
    for (int sig : ending) {
        EXPECT_EXIT(end_asked_for_by(sig), ::testing::ExitedWithCode(0), "") << strsignal(sig);
    }
}

// In a process of its own: a write past a file-size limit fails with EFBIG, as a full disk's
// would, instead of killing the process.
[[noreturn]] void write_past_a_size_limit() {
    signals::install();
    char path[] = "/tmp/novex-fsize-XXXXXX";
    const int fd = mkstemp(path);
    unlink(path);
    const rlimit limit{512, 512};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string block(512, 'x');
    const bool first = write(fd, block.data(), block.size()) == 512;
    const bool refused = write(fd, "y", 1) == -1 && errno == EFBIG;
    std::_Exit(first && refused && !signals::termination_requested() ? 0 : 1);
}

TEST(SignalsDeathTest, FileSizeLimitFailsTheWrite) {
    EXPECT_EXIT(write_past_a_size_limit(), ::testing::ExitedWithCode(0), "");
}

// stop_process stops the process as SIGTSTP would, in a process group a parent controls, and
// returns once it is continued.
TEST(SignalsStopTest, StopProcessStopsUntilContinued) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setpgid(0, 0);  // a group of its own, with its parent outside: not orphaned
        signals::install();
        signals::stop_process();
        std::_Exit(signals::take_continued() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
    kill(child, SIGCONT);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A crash in a child whose terminal is a pseudo-terminal in raw mode: the terminal gets the
// restore bytes and its modes back, and the child still dies of its signal.
TEST(SignalsCrashTest, CrashRestoresTheTerminalAndDiesOfTheSignal) {
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL}) {
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios cooked{};
        ASSERT_EQ(tcgetattr(slave, &cooked), 0);
        ASSERT_TRUE(cooked.c_lflag & ICANON);

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signals::install();
            signals::set_emergency_restore(slave, cooked, "<display>");
            signals::set_emergency_keyboard("<keyboard>");
            termios raw = cooked;
            cfmakeraw(&raw);
            tcsetattr(slave, TCSANOW, &raw);
            raise(sig);
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << strsignal(sig);
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), sig);
        }

        std::string out;
        char buf[256];
        while (out.size() < 19) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 10000) != 1) break;
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        EXPECT_EQ(out, "<keyboard><display>") << strsignal(sig);
        termios after{};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_TRUE(after.c_lflag & ICANON) << strsignal(sig);
        EXPECT_TRUE(after.c_lflag & ECHO) << strsignal(sig);
        close(master);
        close(slave);
    }
}

int crash_notes = -1;  // where the hooks of the next test say that they ran

// A second crash while the first is handled (here: in the keep itself) ends the process by the
// second signal at once: nothing of the handling is done twice.
TEST(SignalsCrashTest, ASecondCrashInTheHandlerEndsItWithNothingDoneTwice) {
    int notes[2];
    ASSERT_EQ(pipe(notes), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(notes[0]);
        crash_notes = notes[1];
        signals::install();
        signals::set_crash_hooks(
            [] {
                [[maybe_unused]] ssize_t n = write(crash_notes, "K", 1);
                raise(SIGBUS);
            },
            [] { [[maybe_unused]] ssize_t n = write(crash_notes, "R", 1); });
        raise(SIGSEGV);
        std::_Exit(0);
    }
    close(notes[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGBUS);
    std::string said;
    char buf[16];
    for (ssize_t n; (n = read(notes[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    close(notes[0]);
    EXPECT_EQ(said, "K");
}

TEST_F(SignalsTest, ResetInChildGivesBackTheDefaultDispositions) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signals::reset_in_child();
        struct sigaction pipe_action {
        }, int_action{};
        sigaction(SIGPIPE, nullptr, &pipe_action);
        sigaction(SIGINT, nullptr, &int_action);
        bool all_default = pipe_action.sa_handler == SIG_DFL && int_action.sa_handler == SIG_DFL;
        for (int sig : {SIGQUIT, SIGUSR1, SIGXFSZ, SIGTSTP, SIGCONT, SIGRTMIN, SIGRTMAX}) {
            struct sigaction a {};
            sigaction(sig, nullptr, &a);
            all_default = all_default && a.sa_handler == SIG_DFL;
        }
        std::_Exit(all_default ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace novex
