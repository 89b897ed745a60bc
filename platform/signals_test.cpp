#include "platform/signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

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
    close(p[1]);
}

TEST(SignalsDeathTest, TerminationSignalsRequestAnOrderlyEnd) {
    for (int sig : {SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                signals::install();
                const bool before = signals::termination_requested();
                raise(sig);
                std::_Exit(!before && signals::termination_requested() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << strsignal(sig);
    }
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

TEST_F(SignalsTest, ResetInChildGivesBackTheDefaultDispositions) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signals::reset_in_child();
        struct sigaction pipe_action {
        }, int_action{};
        sigaction(SIGPIPE, nullptr, &pipe_action);
        sigaction(SIGINT, nullptr, &int_action);
        std::_Exit(pipe_action.sa_handler == SIG_DFL && int_action.sa_handler == SIG_DFL ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace novex
