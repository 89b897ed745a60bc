#include "platform/terminal/tty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

namespace novex {
namespace {

// XON/XOFF stays only on a serial line that had it at start; on a pseudo-terminal (an emulator,
// ssh) Ctrl-S and Ctrl-Q are keys.
TEST(Tty, FlowControlKeptOnlyOnASerialLineThatHadIt) {
    struct Case {
        tcflag_t iflag;
        bool pseudo_terminal;
        bool kept;
    };
    const Case cases[] = {
        {IXON | IXOFF, false, true}, {IXON, false, true},         {IXOFF, false, false},
        {0, false, false},           {IXON | IXOFF, true, false}, {0, true, false},
    };
    for (const Case& c : cases) {
        termios t{};
        t.c_iflag = c.iflag;
        EXPECT_EQ(Tty::keeps_flow_control(t, c.pseudo_terminal), c.kept)
            << c.iflag << (c.pseudo_terminal ? " pty" : " serial");
    }
}

TEST(Tty, PseudoTerminalsAreToldFromOtherFiles) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int follower = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(follower, 0);
    EXPECT_TRUE(Tty::is_pseudo_terminal(follower));
    const int null = open("/dev/null", O_RDWR);
    EXPECT_FALSE(Tty::is_pseudo_terminal(null));
    close(null);
    close(follower);
    close(master);
}

}  // namespace
}  // namespace novex
