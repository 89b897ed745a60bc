// The least a program can do with a key: its terminal in raw mode, every byte read written
// straight back. The benchmark's yardstick for key-to-echo latency.
#include <termios.h>
#include <unistd.h>

int main() {
    termios modes{};
    if (tcgetattr(0, &modes) != 0) return 1;
    const termios saved = modes;
    cfmakeraw(&modes);
    if (tcsetattr(0, TCSANOW, &modes) != 0) return 1;
    char buf[256];
    for (;;) {
        const ssize_t n = read(0, buf, sizeof buf);
        if (n <= 0) break;
        if (write(1, buf, static_cast<size_t>(n)) != n) break;
    }
    tcsetattr(0, TCSANOW, &saved);
    return 0;
}
