#include "platform/terminal/tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace novex {

std::unique_ptr<Tty> Tty::open() {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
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

bool Tty::is_pseudo_terminal(int fd) {
    // A pseudo-terminal's follower is a character device of the Unix98 pty major numbers.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

bool Tty::keeps_flow_control(const termios& startup, bool pseudo_terminal) {
    return !pseudo_terminal && (startup.c_iflag & IXON) != 0;
}

void Tty::enter_raw() {
    termios raw = startup_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
    // A serial line that uses software flow control keeps it: XOFF and XON then pause and
    // resume output and never arrive as keys. Elsewhere Ctrl-S and Ctrl-Q are keys.
    if (!keeps_flow_control(startup_, is_pseudo_terminal(fd_)))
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
