#include "platform/signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/write_fully.h"

namespace novex::signals {

namespace {

std::atomic<bool> installed{false};
int wake_read = -1;
int wake_write = -1;
// Written once at the first end asked for, never read: stays readable from then on.
int end_read = -1;
int end_write = -1;
pid_t own_pid = 0;

std::atomic<bool> break_mark{false};
std::atomic<bool> break_event{false};
std::atomic<bool> terminate{false};
std::atomic<bool> resize{false};
std::atomic<bool> stop_request{false};
std::atomic<bool> continued{false};

// The crash restore: filled in by the program, read only by the crash handler.
constexpr size_t emergency_capacity = 4096;
char display_bytes[emergency_capacity];
std::atomic<size_t> display_length{0};
char keyboard_bytes[256];
std::atomic<size_t> keyboard_length{0};
std::atomic<int> emergency_fd{-1};
termios emergency_modes;
std::atomic<bool> have_modes{false};

// What a crash does besides: keep the message being typed (before the terminal is given back)
// and say where it went (after).
std::atomic<void (*)()> crash_keep{nullptr};
std::atomic<void (*)()> crash_report{nullptr};
std::terminate_handler earlier_terminate = nullptr;

// The crash handler's own stack, so that a stack overflow still restores the terminal.
alignas(16) char crash_stack[64 * 1024];

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Those the kernel sends to the very thread that faulted, whatever its mask says.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int event_signals[] = {SIGINT, SIGWINCH, SIGTSTP, SIGCONT};
// Every other signal whose default action ends the process (the real-time ones besides): an end
// in order instead, the terminal given back. SIGPIPE is among them only when another process
// sends it (see on_pipe).
constexpr int end_signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM,
                               SIGPROF, SIGSYS, SIGTRAP, SIGPOLL, SIGXCPU, SIGSTKFLT, SIGPWR};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<size_t>::is_always_lock_free);

void wake() {
    if (wake_write < 0) return;
    const char byte = 1;
    // A full pipe already wakes the reader; nothing more to do then.
    [[maybe_unused]] ssize_t n = ::write(wake_write, &byte, 1);
}

void request_end() {
    if (!terminate.exchange(true) && end_write >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(end_write, &byte, 1);
    }
}

void on_event(int sig) {
    const int saved = errno;
    switch (sig) {
        case SIGINT:
            break_mark = true;
            break_event = true;
            break;
        case SIGWINCH:
            resize = true;
            break;
        case SIGTSTP:
            stop_request = true;
            break;
        case SIGCONT:
            continued = true;
            break;
        default:
            break;
    }
    wake();
    errno = saved;
}

void on_end(int) {
    const int saved = errno;
    request_end();
    wake();
    errno = saved;
}

// The kernel raises SIGPIPE in the writing process itself, with that process as the sender: a
// write to a pipe or FIFO nobody reads any more, which then fails with EPIPE and is reported as
// such. Sent by anyone else, it is a request to end like the others.
void on_pipe(int, siginfo_t* info, void*) {
    if (info != nullptr && info->si_pid == own_pid) return;
    on_end(SIGPIPE);
}

template <typename F>
void for_each_end_signal(F f) {
    for (int sig : end_signals) f(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

// Keeps the message, gives the terminal back, says where the message went: once, by the first
// thread to crash (first_crash).
void crash_in_order() {
    const int saved = errno;
    if (void (*keep)() = crash_keep.load()) keep();
    const int fd = emergency_fd.load();
    if (fd >= 0) {
        write_fully(fd, keyboard_bytes, keyboard_length.load());
        write_fully(fd, display_bytes, display_length.load());
        if (have_modes) tcsetattr(fd, TCSANOW, &emergency_modes);
    }
    if (void (*report)() = crash_report.load()) report();
    errno = saved;
}

// The thread whose crash is being handled; 0 while none is.
std::atomic<pid_t> crashing_thread{0};

// Whether this thread is the first to crash and is to handle it. A crash of the handling thread
// itself (its handler faulted, or the abort after a terminate) ends the process at once by the
// signal's own action: the message was kept once already, or cannot be. A crash on another
// thread meanwhile waits for the first to end the process.
bool first_crash(int sig) {
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    pid_t none = 0;
    if (crashing_thread.compare_exchange_strong(none, self)) return true;
    if (none == self) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(sig, &dfl, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        raise(sig);
    }
    for (;;) pause();
}

void on_crash(int sig) {
    if (first_crash(sig)) crash_in_order();
    // SA_RESETHAND has put the default action back; SA_NODEFER lets it strike at once.
    raise(sig);
}

// An exception that nobody catches, a noexcept broken: the same as a crash, then the library's
// own handler, which names the exception and aborts.
void on_terminate() {
    if (first_crash(SIGABRT)) crash_in_order();
    if (earlier_terminate != nullptr) earlier_terminate();
    std::abort();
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
    own_pid = getpid();
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        wake_read = fds[0];
        wake_write = fds[1];
    }
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        end_read = fds[0];
        end_write = fds[1];
    }
    stack_t ss{};
    ss.ss_sp = crash_stack;
    ss.ss_size = sizeof crash_stack;
    sigaltstack(&ss, nullptr);

    for (int sig : event_signals) set_handler(sig, on_event, SA_RESTART);
    for_each_end_signal([](int sig) { set_handler(sig, on_end, SA_RESTART); });
    struct sigaction pipe_action {};
    pipe_action.sa_sigaction = on_pipe;
    sigemptyset(&pipe_action.sa_mask);
    pipe_action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigaction(SIGPIPE, &pipe_action, nullptr);
    set_handler(SIGXFSZ, SIG_IGN, 0);
    for (int sig : crash_signals)
        set_handler(sig, on_crash, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
    earlier_terminate = std::set_terminate(on_terminate);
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

int termination_fd() {
    return end_read;
}

bool take_resize() {
    return resize.exchange(false);
}

bool take_stop_request() {
    return stop_request.exchange(false);
}

bool take_continued() {
    return continued.exchange(false);
}

void stop_process() {
    // SIGTSTP's own action for a moment: sent to this process by its own thread, it is acted on
    // before kill() returns, while the default is still in place.
    struct sigaction own {};
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &own);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigset_t before;
    pthread_sigmask(SIG_UNBLOCK, &tstp, &before);
    kill(getpid(), SIGTSTP);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &own, nullptr);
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

void set_crash_hooks(void (*keep)(), void (*report)()) {
    crash_keep = keep;
    crash_report = report;
}

void set_emergency_keyboard(std::string_view bytes) {
    keyboard_length = 0;
    const size_t n = bytes.size() < sizeof keyboard_bytes ? bytes.size() : sizeof keyboard_bytes;
    std::memcpy(keyboard_bytes, bytes.data(), n);
    keyboard_length = n;
}

sigset_t thread_mask() {
    sigset_t mask;
    sigfillset(&mask);
    for (int sig : fault_signals) sigdelset(&mask, sig);
    return mask;
}

void reset_in_child() {
    for (int sig : event_signals) set_handler(sig, SIG_DFL, 0);
    for (int sig : crash_signals) set_handler(sig, SIG_DFL, 0);
    for_each_end_signal([](int sig) { set_handler(sig, SIG_DFL, 0); });
    set_handler(SIGPIPE, SIG_DFL, 0);
    set_handler(SIGXFSZ, SIG_DFL, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace novex::signals
