#include "platform/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/files/dos_file_system.h"
#include "platform/process/child_screen.h"
#include "platform/process/folder_report.h"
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
[[noreturn]] void exec_child(const char* program, char* const* argv, char* const* envp, int slave,
                             int report, int folder) {
    signals::reset_in_child();
    // Its own session, with the pseudo-terminal as its controlling terminal and standard
    // streams.
    if (login_tty(slave) != 0) {
        const int error = errno;
        ssize_t ignored = write(report, &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    // Nothing of the editor's (its terminal, files, wake pipe) passes to the interpreter but
    // the folder report's pipe.
    if (syscall(SYS_close_range, 3u, ~0u, close_range_cloexec) != 0)
        for (int fd = 3; fd < 1024; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (folder >= 0) fcntl(folder, F_SETFD, 0);
    execve(program, argv, envp);
    const int error = errno;
    ssize_t ignored = write(report, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// The rows of the child's terminal on a terminal of `rows`: a terminal without the bottom row
// gives the child the text window alone, so that nothing it writes falls on the hidden row.
int child_rows(int rows) {
    return (rows > 0 && rows < screen_rows) ? text_window_rows : screen_rows;
}

RunResult start_failure(int error) {
    return (error == ENOMEM || error == EAGAIN || error == E2BIG) ? RunResult::OutOfMemory
                                                                  : RunResult::NotFound;
}

// One running child and its pseudo-terminal.
class Session {
  public:
    Session(pid_t pid, int master, int slave, ScreenState& screen, int rows, Tty& tty,
            Display& display, const PtyProcessRunner::ResizeHandler& on_resize,
            const std::function<void(bool)>& suspend, std::string typed_ahead)
        : pid_(pid),
          master_(master),
          slave_(slave),
          tty_(tty),
          display_(display),
          on_resize_(on_resize),
          suspend_(suspend),
          term_(screen, rows),
          screen_(screen),
          held_(std::move(typed_ahead)) {
        set_nonblocking(master_);
        pidfd_ = pidfd_open(pid_);
        // A break from before the child began is not the child's to receive.
        signals::take_break_event();
    }
    ~Session() {
        if (pidfd_ >= 0) close(pidfd_);
        close_slave();
        // Closing the master hangs up whatever still holds the child's terminal.
        close(master_);
    }

    // What the child was given, or typed ahead for it, and never read, in the order typed:
    // what its terminal holds unread, what has not reached it, the keys typed ahead of it that
    // it never asked for. For the editor's keyboard, once the child has ended.
    const std::string& unread() const { return unread_; }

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
            if (signals::take_resize()) resized();
            if (!held_.empty() && child_reads_keys()) {
                to_child_ += held_;
                held_.clear();
                write_input();
            }
            // The editor stops as a whole (the child runs on meanwhile, in its own session).
            if (suspend_ && signals::take_stop_request()) suspend_(true);
            if (suspend_ && signals::take_continued()) suspend_(false);
            if (signals::take_break_event()) interrupt_child();

            if (child_ended()) {
                drain();
                present();
                // What the child never read is taken before the editor lets go of its terminal,
                // so that the group's end is seen when every other holder has let go too.
                unread_ = take_unread();
                close_slave();
                end_group();
                return RunResult::Done;
            }
            if (dirty_ && Clock::now() >= last_present_ + present_interval) present();
        }
    }

  private:
    std::string take_unread() {
        std::string bytes;
        termios modes{};
        if (tcgetattr(slave_, &modes) == 0) {
            const bool crnl = (modes.c_iflag & ICRNL) != 0;
            // Out of canonical mode, the part of a line without its Enter is readable too.
            modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
            modes.c_cc[VMIN] = 0;
            modes.c_cc[VTIME] = 0;
            tcsetattr(slave_, TCSANOW, &modes);
            char buf[4096];
            ssize_t n;
            while (bytes.size() < 65536 &&
                   ((n = read(slave_, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)))
                if (n > 0) bytes.append(buf, static_cast<size_t>(n));
            // A carriage return that the terminal turned into a line feed is the Enter key.
            if (crnl)
                for (char& c : bytes)
                    if (c == '\n') c = '\r';
        }
        return bytes + to_child_ + held_;
    }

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

    // Keys go to the child as they were typed, after any typed ahead of it that it has not
    // asked for yet; those wait with them, all but the keys that signal (Ctrl-C, Ctrl-\,
    // Ctrl-Z), which go at once. False when the terminal is gone.
    bool read_keys() {
        char buf[1024];
        const ssize_t n = read(tty_.fd(), buf, sizeof buf);
        if (n > 0) {
            const std::string_view keys(buf, static_cast<size_t>(n));
            if (held_.empty()) {
                to_child_.append(keys);
            } else {
                termios modes{};
                const bool known = tcgetattr(slave_, &modes) == 0 && (modes.c_lflag & ISIG);
                for (char c : keys) {
                    const auto cc = static_cast<cc_t>(c);
                    const bool signals = known && cc != _POSIX_VDISABLE &&
                                         (cc == modes.c_cc[VINTR] || cc == modes.c_cc[VQUIT] ||
                                          cc == modes.c_cc[VSUSP]);
                    (signals ? to_child_ : held_) += c;
                }
            }
            write_input();
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }

    void close_slave() {
        if (slave_ >= 0) close(slave_);
        slave_ = -1;
    }

    // The child reads keys in its own way (a prompt that reads key by key, out of canonical
    // mode), so the keys typed ahead of it are its to read, as DOS's one keyboard buffer gave
    // them to whichever program read next. A child that never does (a TYPE, a program that
    // only writes) leaves them for the editor.
    bool child_reads_keys() {
        termios modes{};
        return tcgetattr(slave_, &modes) == 0 && !(modes.c_lflag & ICANON);
    }

    // The editor's screen follows the window, and so does the child's terminal: its size set
    // (the kernel tells the child with SIGWINCH) by the same rule as at its start.
    void resized() {
        int rows = 0, columns = 0;
        tty_.size(rows, columns);
        if (on_resize_) on_resize_(rows, columns);
        const int pty_rows = child_rows(rows);
        if (pty_rows != term_.rows()) {
            term_.resize(pty_rows);
            winsize size{};
            size.ws_row = static_cast<unsigned short>(pty_rows);
            size.ws_col = screen_columns;
            ioctl(master_, TIOCSWINSZ, &size);
        }
        present();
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
        close_slave();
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
    int slave_;  // kept, to see the child's terminal modes and take back what it never read
    int pidfd_ = -1;
    Tty& tty_;
    Display& display_;
    const PtyProcessRunner::ResizeHandler& on_resize_;
    const std::function<void(bool)>& suspend_;
    ChildScreen term_;
    ScreenState& screen_;
    std::string held_;  // keys typed ahead of the child, until it reads keys
    std::string unread_;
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

    // Only the project's own interpreter knows how to report its last folder.
    std::optional<FolderReportPipe> folder;
    if (program.ends_with("/novex-command") || program == "novex-command") folder.emplace();

    // Everything the child needs is made before the fork: after it, only exec.
    std::vector<std::string> arg_strings = {program};
    arg_strings.insert(arg_strings.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& a : arg_strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (const std::string& e : env)
        if (!e.starts_with(std::string(folder_report_variable) + "=")) env_strings.push_back(e);
    if (folder && folder->ready()) env_strings.push_back(folder->environment_entry());
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int folder_fd = folder && folder->ready() ? folder->child_end() : -1;

    int rows = 0, columns = 0;
    tty_.size(rows, columns);
    const int pty_rows = child_rows(rows);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(pty_rows);
    size.ws_col = screen_columns;
    termios modes = tty_.startup_modes();

    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, &modes, &size) != 0) return start_failure(errno);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        close(master);
        close(slave);
        return start_failure(error);
    }
    const std::string typed_ahead = take_typed_ahead_ ? take_typed_ahead_(modes.c_cc[VERASE]) : "";
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        close(master);
        close(slave);
        if (give_back_) give_back_(typed_ahead);
        return start_failure(error);
    }
    if (pid == 0)
        exec_child(program.c_str(), argv.data(), envp.data(), slave, report[1], folder_fd);
    // The slave is kept as it is: a file flag set on it (O_NONBLOCK) would be the child's too.
    if (folder) folder->close_child_end();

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
        close(slave);
        if (give_back_) give_back_(typed_ahead);
        return start_failure(error);
    }

    Session session(pid, master, slave, screen, pty_rows, tty_, display_, on_resize_, suspend_,
                    typed_ahead);
    const RunResult result = session.wait();
    if (result == RunResult::Done) {
        if (give_back_) give_back_(session.unread());
        if (folder) folder->follow();
    }
    return result;
}

}  // namespace novex
