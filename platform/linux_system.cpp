#include "platform/linux_system.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/write_fully.h"

extern char** environ;

namespace novex {

namespace {

bool closed_at_start[3] = {false, false, false};

}  // namespace

void open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is this one: those below are open by now. Inherited by
        // children on purpose, who need the three as much.
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0) continue;
        if (null != fd) {
            dup2(null, fd);
            ::close(null);
        }
        closed_at_start[fd] = true;
    }
}

bool is_controlling_terminal(int fd) {
    // tcgetsid succeeds only on the controlling terminal of the caller's session: a terminal
    // reached through another path (/dev/tty itself, /dev/pts/N) counts, another terminal not.
    if (!isatty(fd)) return false;
    const pid_t sid = tcgetsid(fd);
    return sid >= 0 && sid == getsid(0);
}

bool LinuxSystem::stdin_redirected() {
    return !closed_at_start[0] && !is_controlling_terminal(0);
}

bool LinuxSystem::stdout_redirected() {
    return !closed_at_start[1] && !is_controlling_terminal(1);
}

void LinuxSystem::write_stdout(const std::string& bytes) {
    write_fully(1, bytes.data(), bytes.size());
}

void LinuxSystem::write_stderr(const std::string& bytes) {
    write_fully(2, bytes.data(), bytes.size());
}

std::vector<std::string> LinuxSystem::environment() {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
    return env;
}

void LinuxSystem::exit(int status) {
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace novex
