#include "platform/terminal/tty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace novex {
namespace {

// XON/XOFF stays only on a serial line that had it at start; on a pseudo-terminal (an emulator,
// ssh) Ctrl-S and Ctrl-Q are keys.
TEST(Tty, FlowControlKeptOnlyOnASerialLineThatHadIt) {
    struct Case {
        tcflag_t iflag;
        dev_t line;
        bool kept;
    };
    const dev_t serial = makedev(4, 64), usb_serial = makedev(188, 0);
    const dev_t pty = makedev(136, 3), high_pty = makedev(143, 1000);
    const Case cases[] = {
        {IXON | IXOFF, serial, true},
        {IXON, usb_serial, true},
        {IXOFF, serial, false},
        {0, serial, false},
        {IXON | IXOFF, pty, false},
        {IXON, high_pty, false},
        {0, pty, false},
    };
    for (const Case& c : cases) {
        termios t{};
        t.c_iflag = c.iflag;
        EXPECT_EQ(Tty::keeps_flow_control(t, c.line), c.kept)
            << c.iflag << " on " << major(c.line) << "," << minor(c.line);
    }
}

// /dev/tty is a device of its own; what counts is the line behind it. A child in a session of
// its own takes a pseudo-terminal as its controlling terminal and opens /dev/tty.
TEST(Tty, TheLineBehindTheControllingTerminalIsFound) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string follower_name = ptsname(master);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setsid();
        const int follower = open(follower_name.c_str(), O_RDWR);  // the controlling terminal
        const int tty = open("/dev/tty", O_RDWR);
        struct stat st {};
        if (follower < 0 || tty < 0 || fstat(follower, &st) != 0) _exit(3);
        if (Tty::line_device(tty) != st.st_rdev) _exit(1);
        if (!Tty::is_pseudo_terminal(Tty::line_device(tty))) _exit(2);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another line, 2: no pseudo-terminal, 3: no terminal";
    close(master);

    const int null = open("/dev/null", O_RDWR);
    EXPECT_FALSE(Tty::is_pseudo_terminal(Tty::line_device(null)));
    close(null);
}

}  // namespace
}  // namespace novex
