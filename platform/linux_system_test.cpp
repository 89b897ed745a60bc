/*
 * Checks LinuxSystem against real descriptors, pipes and pseudo-terminals. Work that would replace
 * the test process's own standard descriptors, or end that process, is done in a child, which
 * answers through its exit status or a pipe. The environment test changes the test process itself
 * and removes its two variables at the end.
 */
#include "platform/linux_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

namespace novex {
namespace {

// Runs `body` in a child process and gives its exit status (-1 when it did not exit).
int in_child(const std::function<int()>& body) {
    const pid_t pid = fork();
    // _Exit skips atexit handlers and static destructors, so the child does not run the clean-up
    // inherited from the test process.
    if (pid == 0) std::_Exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(LinuxSystem, StandsForDos622) {
    LinuxSystem system;
    EXPECT_EQ(system.dos_version().major, 6);
    EXPECT_EQ(system.dos_version().minor, 22);
}

// Standard input and output put on various files in a child of its own session; the result
// is 1 for stdin redirected plus 2 for stdout redirected.
TEST(LinuxSystem, RedirectedMeansAnythingButTheControllingTerminal) {
    struct Case {
        const char* name;
        std::function<int(int slave)> stdio;  // returns the fd to put on 0 and 1
        int expected;
    } cases[] = {
        {"the controlling terminal", [](int slave) { return slave; }, 0},
        {"the controlling terminal as /dev/tty", [](int) { return open("/dev/tty", O_RDWR); }, 0},
        {"a file", [](int) { return open("/proc/self/exe", O_RDONLY); }, 3},
        {"another device", [](int) { return open("/dev/null", O_RDWR); }, 3},
        {"a terminal that is not the controlling one",
         [](int) {
             // The session already has its controlling terminal by now, so this second pair cannot
             // become it.
             int m = -1, s = -1;
             openpty(&m, &s, nullptr, nullptr, nullptr);
             return s;
         },
         3},
    };
    for (const auto& c : cases) {
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        const int status = in_child([&] {
            // TIOCSCTTY needs a session leader without a controlling terminal, and setsid makes
            // the child one.
            setsid();
            // 100 and 101 lie outside the results 0 to 3, so a failed set-up cannot pass for an
            // answer.
            if (ioctl(slave, TIOCSCTTY, 0) != 0) return 100;
            const int fd = c.stdio(slave);
            if (fd < 0 || dup2(fd, 0) < 0 || dup2(fd, 1) < 0) return 101;
            LinuxSystem system;
            return (system.stdin_redirected() ? 1 : 0) + (system.stdout_redirected() ? 2 : 0);
        });
        EXPECT_EQ(status, c.expected) << c.name;
        close(master);
        close(slave);
    }
}

TEST(LinuxSystem, WriteStdoutWritesEveryByte) {
    // More than a pipe holds, so that the writes come back short and are continued.
    std::string bytes(300000, '\0');
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256
    // is 1, so a lost or doubled block shows.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(p[0]);
        dup2(p[1], 1);
        LinuxSystem().write_stdout(bytes);
        std::_Exit(0);
    }
    // While this process held a write end, the read loop would never see the end of the input.
    close(p[1]);
    std::string got;
    char buf[65536];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    close(p[0]);
    // Waits only after reading everything; the other way round, the child would block on the full
    // pipe and never end.
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(got == bytes) << got.size() << " bytes of " << bytes.size();
}

TEST(LinuxSystem, EnvironmentInItsOrder) {
    setenv("NOVEX_TEST_FIRST", "1", 1);
    // The second equals sign belongs to the value and must come through unchanged.
    setenv("NOVEX_TEST_SECOND", "two=2", 1);
    const std::vector<std::string> env = LinuxSystem().environment();
    const auto first = std::find(env.begin(), env.end(), "NOVEX_TEST_FIRST=1");
    const auto second = std::find(env.begin(), env.end(), "NOVEX_TEST_SECOND=two=2");
    ASSERT_NE(first, env.end());
    ASSERT_NE(second, env.end());
    size_t count = 0;
    for (char** e = environ; *e; ++e) ++count;
    EXPECT_EQ(env.size(), count);
    EXPECT_EQ(env.front(), environ[0]);
    unsetenv("NOVEX_TEST_FIRST");
    unsetenv("NOVEX_TEST_SECOND");
}

TEST(LinuxSystemDeathTest, ExitEndsWithTheStatus) {
    // The statement runs in a child process, as exit does not return.
    EXPECT_EXIT(LinuxSystem().exit(7), ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace novex
