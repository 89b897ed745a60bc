#include "platform/terminal/tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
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

Tty::~Tty() { ::close(fd_); }

void Tty::enter_raw() {
    termios raw = startup_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                          IXOFF);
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

void Tty::restore_modes() { tcsetattr(fd_, TCSADRAIN, &startup_); }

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
