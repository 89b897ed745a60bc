#include "platform/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "platform/files/dos_file_system.h"
#include "platform/process/child_screen.h"
#include "platform/signals.h"
#include "platform/text_encoding.h"

namespace novex {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Output is drawn at most this often; what comes in between is drawn together.
constexpr milliseconds present_interval{15};
// How long a hung-up child may take to end before it is killed.
constexpr milliseconds hangup_grace{2000};
// After the child has ended, output still on its way is awaited this long.
constexpr milliseconds drain_idle{50};
constexpr unsigned close_range_cloexec = 1u << 2;  // CLOSE_RANGE_CLOEXEC of linux/close_range.h

bool iequals(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = a[i] == '/' ? '\\' : ascii_upper(a[i]);
        if (c != b[i]) return false;
    }
    return true;
}

bool written_the_dos_way(const std::string& path) {
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return drive || path.find('\\') != std::string::npos;
}

std::string own_directory() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string exe(buf, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash == 0 ? 1 : slash);
}

int pidfd_open(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

void set_nonblocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(const char* program, char* const* argv, char* const* envp,
                             int report) {
    signals::reset_in_child();
    // Nothing of the editor's (its terminal, files, wake pipe) passes to the interpreter.
    if (syscall(SYS_close_range, 3u, ~0u, close_range_cloexec) != 0)
        for (int fd = 3; fd < 1024; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    execve(program, argv, envp);
    const int error = errno;
    ssize_t ignored = write(report, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

RunResult start_failure(int error) {
    return (error == ENOMEM || error == EAGAIN || error == E2BIG) ? RunResult::OutOfMemory
                                                                  : RunResult::NotFound;
}

// One running child and its pseudo-terminal.
class Session {
  public:
    Session(pid_t pid, int master, ScreenState& screen, int rows, Tty& tty, Display& display,
            const std::function<void(bool)>& suspend)
        : pid_(pid),
          master_(master),
          tty_(tty),
          display_(display),
          suspend_(suspend),
          term_(screen, rows),
          screen_(screen) {
        set_nonblocking(master_);
        pidfd_ = pidfd_open(pid_);
        // A break from before the child began is not the child's to receive.
        signals::take_break_event();
    }
    ~Session() {
        if (pidfd_ >= 0) close(pidfd_);
        // Closing the master hangs up whatever still holds the child's terminal.
        close(master_);
    }

    RunResult wait() {
        for (;;) {
            pollfd fds[4] = {};
            // Once no process holds the child's terminal, its master only reports the hang-up:
            // the child's end is what is awaited then.
            fds[0] = {slave_closed_ ? -1 : master_,
                      static_cast<short>(POLLIN | (to_child_.empty() ? 0 : POLLOUT)), 0};
            fds[1] = {tty_.fd(), POLLIN, 0};
            fds[2] = {signals::wake_fd(), POLLIN, 0};
            fds[3] = {pidfd_, POLLIN, 0};
            int timeout = -1;
            if (dirty_) timeout = until(last_present_ + present_interval);
            if (pidfd_ < 0 && (timeout < 0 || timeout > 100)) timeout = 100;  // no pidfd: look
            const int n = poll(fds, 4, timeout);
            if (n < 0 && errno != EINTR) return hang_up();

            if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) read_output();
            if (n > 0 && (fds[0].revents & POLLOUT)) write_input();
            if (n > 0 && fds[1].revents) {
                if (!read_keys()) return hang_up();
            }
            if (n > 0 && fds[2].revents) signals::drain_wake();
            if (signals::termination_requested()) return hang_up();
            // The editor stops as a whole (the child runs on meanwhile, in its own session).
            if (suspend_ && signals::take_stop_request()) suspend_(true);
            if (suspend_ && signals::take_continued()) suspend_(false);
            if (signals::take_break_event()) interrupt_child();

            if (child_ended()) {
                drain();
                present();
                end_group();
                return RunResult::Done;
            }
            if (dirty_ && Clock::now() >= last_present_ + present_interval) present();
        }
    }

  private:
    static int until(Clock::time_point t) {
        const auto left = std::chrono::duration_cast<milliseconds>(t - Clock::now()).count();
        return left <= 0 ? 0 : static_cast<int>(left) + 1;
    }

    // Reads what the child wrote; false once its terminal has closed.
    bool read_output() {
        char buf[16384];
        for (int round = 0; round < 16; ++round) {
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n > 0) {
                term_.feed(buf, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            slave_closed_ = true;  // EIO: no process holds the child's terminal any more
            break;
        }
        to_child_ += term_.take_replies();
        for (int b = term_.take_bells(); b > 0; --b) display_.bell();
        if (term_.take_changed()) dirty_ = true;
        return !slave_closed_;
    }

    void write_input() {
        while (!to_child_.empty()) {
            const ssize_t n = write(master_, to_child_.data(), to_child_.size());
            if (n > 0) {
                to_child_.erase(0, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            to_child_.clear();  // the child's terminal is gone
            return;
        }
    }

    // Keys go to the child as they were typed; false when the terminal is gone.
    bool read_keys() {
        char buf[1024];
        const ssize_t n = read(tty_.fd(), buf, sizeof buf);
        if (n > 0) {
            to_child_.append(buf, static_cast<size_t>(n));
            write_input();
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }

    // A Ctrl-Break (SIGINT to the editor) is the child's: its terminal's foreground group gets
    // it, as a Ctrl-C typed on that terminal would.
    void interrupt_child() {
        const pid_t group = tcgetpgrp(master_);
        kill(group > 0 ? -group : -pid_, SIGINT);
    }

    // The child is not reaped here: while it is a zombie its number stays taken, so that its
    // process group can still be named safely (see end_group).
    bool child_ended() {
        if (ended_) return true;
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid_)
            ended_ = true;
        return ended_;
    }

    // Output written just before the child ended may still be on its way through the terminal.
    void drain() {
        while (!slave_closed_) {
            pollfd fd{master_, POLLIN, 0};
            const int n = poll(&fd, 1, static_cast<int>(drain_idle.count()));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            read_output();
        }
    }

    void present() {
        display_.present(screen_);
        last_present_ = Clock::now();
        dirty_ = false;
    }

    RunResult hang_up() {
        end_group();
        return RunResult::Terminated;
    }

    // Nothing of the child's process group outlives it: the group is hung up (the child too,
    // when it still runs), given the grace for the child to end and for every process to let
    // go of the child's terminal, and then killed, SIGHUP ignored or not. The child is reaped
    // only after that.
    void end_group() {
        kill(-pid_, SIGHUP);
        kill(-pid_, SIGCONT);
        const auto deadline = Clock::now() + hangup_grace;
        while (!(child_ended() && slave_closed_) && Clock::now() < deadline) {
            pollfd fds[2] = {{ended_ ? -1 : pidfd_, POLLIN, 0},
                             {slave_closed_ ? -1 : master_, POLLIN, 0}};
            if (poll(fds, 2, std::min(until(deadline), 20)) > 0 && fds[1].revents) read_output();
        }
        kill(-pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        ended_ = true;
    }

    pid_t pid_;
    int master_;
    int pidfd_ = -1;
    Tty& tty_;
    Display& display_;
    const std::function<void(bool)>& suspend_;
    ChildScreen term_;
    ScreenState& screen_;
    std::string to_child_;
    bool dirty_ = false;
    bool slave_closed_ = false;
    bool ended_ = false;
    Clock::time_point last_present_ = Clock::now() - present_interval;
};

}  // namespace

std::string PtyProcessRunner::program_path(const std::string& path) {
    if (iequals(path, "\\COMMAND.COM") || iequals(path, "C:\\COMMAND.COM"))
        return own_directory() + "/novex-command";
    if (!written_the_dos_way(path)) return path;
    bool found = false;
    return resolve_dos_path(path, found);
}

RunResult PtyProcessRunner::run(const std::string& path, const std::vector<std::string>& args,
                                const std::vector<std::string>& env, ScreenState& screen) {
    const std::string program = program_path(path);
    if (program.empty()) return RunResult::NotFound;

    // Everything the child needs is made before the fork: after it, only exec.
    std::vector<std::string> arg_strings = {program};
    arg_strings.insert(arg_strings.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& a : arg_strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings = env;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    int rows = 0, columns = 0;
    tty_.size(rows, columns);
    // A terminal without the bottom row gives the child the text window alone.
    const int pty_rows = (rows > 0 && rows < screen_rows) ? text_window_rows : screen_rows;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(pty_rows);
    size.ws_col = screen_columns;
    termios modes = tty_.startup_modes();

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return start_failure(errno);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, &modes, &size);
    if (pid < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        return start_failure(error);
    }
    if (pid == 0) exec_child(program.c_str(), argv.data(), envp.data(), report[1]);

    // The child reports a failed exec through the pipe; a successful one closes it.
    close(report[1]);
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        close(master);
        return start_failure(error);
    }

    Session session(pid, master, screen, pty_rows, tty_, display_, suspend_);
    return session.wait();
}

}  // namespace novex
