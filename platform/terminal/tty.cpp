#include "platform/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>

#include "platform/signals.h"

namespace novex {

namespace {

using Clock = std::chrono::steady_clock;

// How long, in all, a terminal that takes nothing is waited for once an end is asked for.
constexpr std::chrono::milliseconds end_grace{1000};
std::optional<Clock::time_point> grace_end;

// Milliseconds left of the grace, which begins the first time this is asked.
int grace_left() {
    const Clock::time_point now = Clock::now();
    if (!grace_end) grace_end = now + end_grace;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*grace_end - now);
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The terminal's output queue gone out (where the terminal keeps one: a serial line), or the
// grace over.
void wait_drained(int fd) {
    int queued = 0;
    while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && grace_left() > 0) {
        const timespec step{0, 10 * 1000 * 1000};
        nanosleep(&step, nullptr);
    }
}

}  // namespace

bool write_terminal(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;  // the terminal is gone
        // No room: wait for some, or for an end to be asked for; after that only for the grace.
        pollfd fds[2] = {{fd, POLLOUT, 0}, {signals::termination_fd(), POLLIN, 0}};
        if (signals::termination_requested()) {
            const int left = grace_left();
            if (left == 0) return false;
            poll(fds, 1, left);
        } else {
            poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
        }
    }
    return true;
}

std::unique_ptr<Tty> Tty::open() {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    termios modes{};
    if (tcgetattr(fd, &modes) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<Tty>(new Tty(fd, modes));
}

Tty::~Tty() {
    ::close(fd_);
}

bool Tty::is_pseudo_terminal(dev_t line) {
    // A pseudo-terminal's follower is a character device of the Unix98 pty major numbers.
    const unsigned m = major(line);
    return m >= 136 && m <= 143;
}

dev_t Tty::line_device(int fd) {
    // fstat on /dev/tty reports /dev/tty itself (5,0); the kernel names the line behind it.
    unsigned int line = 0;
    if (ioctl(fd, TIOCGDEV, &line) == 0) return static_cast<dev_t>(line);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return 0;
    if (st.st_rdev != makedev(5, 0)) return st.st_rdev;
    // A kernel without TIOCGDEV: a standard descriptor open on the controlling terminal's line.
    for (int standard = 0; standard <= 2; ++standard) {
        struct stat line_st {};
        if (isatty(standard) && tcgetsid(standard) == getsid(0) && fstat(standard, &line_st) == 0 &&
            line_st.st_rdev != makedev(5, 0))
            return line_st.st_rdev;
    }
    return 0;
}

bool Tty::keeps_flow_control(const termios& startup, dev_t line) {
    return !is_pseudo_terminal(line) && (startup.c_iflag & IXON) != 0;
}

void Tty::enter_raw() {
    termios raw = startup_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
    // A serial line that uses software flow control keeps it: XOFF and XON then pause and
    // resume output and never arrive as keys. Elsewhere Ctrl-S and Ctrl-Q are keys.
    if (!keeps_flow_control(startup_, line_device(fd_)))
        raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    // A BREAK on a serial line still raises SIGINT: that is Ctrl-Break.
    raw.c_iflag |= BRKINT;
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSAFLUSH, &raw);
}

void Tty::restore_modes() {
    if (signals::termination_requested()) {
        // The terminal may not be taking anything (a stalled link, a line held by flow
        // control), and TCSADRAIN would wait for it for ever.
        wait_drained(fd_);
        tcsetattr(fd_, TCSANOW, &startup_);
        return;
    }
    tcsetattr(fd_, TCSADRAIN, &startup_);
}

void Tty::size(int& rows, int& columns) const {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0) {
        rows = ws.ws_row;
        columns = ws.ws_col;
    } else {
        rows = columns = 0;
    }
}

}  // namespace novex
