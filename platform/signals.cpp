#include "platform/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace novex::signals {

namespace {

std::atomic<bool> installed{false};
int wake_read = -1;
int wake_write = -1;

std::atomic<bool> break_mark{false};
std::atomic<bool> break_event{false};
std::atomic<bool> terminate{false};
std::atomic<bool> resize{false};

// The crash restore: filled in by the program, read only by the crash handler.
constexpr size_t emergency_capacity = 4096;
char display_bytes[emergency_capacity];
std::atomic<size_t> display_length{0};
char keyboard_bytes[256];
std::atomic<size_t> keyboard_length{0};
std::atomic<int> emergency_fd{-1};
termios emergency_modes;
std::atomic<bool> have_modes{false};

// The crash handler's own stack, so that a stack overflow still restores the terminal.
alignas(16) char crash_stack[64 * 1024];

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int event_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<size_t>::is_always_lock_free);

void wake() {
    if (wake_write < 0) return;
    const char byte = 1;
    // A full pipe already wakes the reader; nothing more to do then.
    [[maybe_unused]] ssize_t n = ::write(wake_write, &byte, 1);
}

void on_event(int sig) {
    const int saved = errno;
    switch (sig) {
        case SIGINT:
            break_mark = true;
            break_event = true;
            break;
        case SIGTERM:
        case SIGHUP:
            terminate = true;
            break;
        case SIGWINCH:
            resize = true;
            break;
        default:
            break;
    }
    wake();
    errno = saved;
}

void write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void on_crash(int sig) {
    const int fd = emergency_fd.load();
    if (fd >= 0) {
        write_all(fd, keyboard_bytes, keyboard_length.load());
        write_all(fd, display_bytes, display_length.load());
        if (have_modes) tcsetattr(fd, TCSANOW, &emergency_modes);
    }
    // SA_RESETHAND has put the default action back; SA_NODEFER lets it strike at once.
    raise(sig);
}

void set_handler(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

}  // namespace

bool install() {
    if (installed.exchange(true)) return wake_read >= 0;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        wake_read = fds[0];
        wake_write = fds[1];
    }
    stack_t ss{};
    ss.ss_sp = crash_stack;
    ss.ss_size = sizeof crash_stack;
    sigaltstack(&ss, nullptr);

    for (int sig : event_signals) set_handler(sig, on_event, SA_RESTART);
    set_handler(SIGPIPE, SIG_IGN, 0);
    for (int sig : crash_signals)
        set_handler(sig, on_crash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
    return wake_read >= 0;
}

int wake_fd() {
    return wake_read;
}

void drain_wake() {
    if (wake_read < 0) return;
    char buf[64];
    while (::read(wake_read, buf, sizeof buf) > 0) {
    }
}

bool take_break() {
    break_event = false;
    return break_mark.exchange(false);
}

void mark_break() {
    break_mark = true;
    break_event = true;
}

bool take_break_event() {
    return break_event.exchange(false);
}

bool termination_requested() {
    return terminate.load();
}

bool take_resize() {
    return resize.exchange(false);
}

void set_emergency_restore(int fd, const termios& modes, std::string_view bytes) {
    // The handler may strike at any moment: it sees either the old state or the new one, or
    // nothing, never half a copy.
    display_length = 0;
    have_modes = false;
    const size_t n = bytes.size() < emergency_capacity ? bytes.size() : emergency_capacity;
    std::memcpy(display_bytes, bytes.data(), n);
    emergency_modes = modes;
    have_modes = true;
    display_length = n;
    emergency_fd = fd;
}

void set_emergency_keyboard(std::string_view bytes) {
    keyboard_length = 0;
    const size_t n = bytes.size() < sizeof keyboard_bytes ? bytes.size() : sizeof keyboard_bytes;
    std::memcpy(keyboard_bytes, bytes.data(), n);
    keyboard_length = n;
}

void reset_in_child() {
    for (int sig : event_signals) set_handler(sig, SIG_DFL, 0);
    for (int sig : crash_signals) set_handler(sig, SIG_DFL, 0);
    set_handler(SIGPIPE, SIG_DFL, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace novex::signals
