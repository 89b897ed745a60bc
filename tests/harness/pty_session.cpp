#include "tests/harness/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace novex::e2e {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadline_after(double seconds) {
    return Clock::now() + std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
}

std::string name_of(const std::string& assignment) {
    return assignment.substr(0, assignment.find('='));
}

// The child's environment: the test's own, with TERM and LANG set, the locale overrides
// removed so that LANG holds, then the removals and additions asked for.
std::vector<std::string> child_environment(const PtyOptions& o) {
    std::vector<std::string> removed = {"TERM", "LANG", "LC_ALL", "LC_CTYPE", "COLUMNS", "LINES"};
    removed.insert(removed.end(), o.unset_env.begin(), o.unset_env.end());
    for (const std::string& e : o.env) removed.push_back(name_of(e));
    std::vector<std::string> env;
    for (char** p = environ; *p; ++p) {
        const std::string e = *p;
        bool drop = false;
        for (const std::string& r : removed) drop = drop || name_of(e) == r;
        if (!drop) env.push_back(e);
    }
    const auto unset = [&](const std::string& name) {
        for (const std::string& u : o.unset_env)
            if (u == name) return true;
        return false;
    };
    if (!unset("TERM")) env.push_back("TERM=" + o.term);
    if (!unset("LANG")) env.push_back("LANG=" + o.lang);
    env.insert(env.end(), o.env.begin(), o.env.end());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

std::string novex_binary() {
    const char* bin = std::getenv("NOVEX_BIN");
    return bin ? bin : NOVEX_DEFAULT_BIN;
}

std::string source_dir() {
    const char* dir = std::getenv("NOVEX_SOURCE_DIR");
    return dir ? dir : NOVEX_DEFAULT_SOURCE_DIR;
}

std::string build_dir() {
    const char* dir = std::getenv("NOVEX_BUILD_DIR");
    return dir ? dir : NOVEX_DEFAULT_BUILD_DIR;
}

PtySession::PtySession(const PtyOptions& options) {
    std::string binary = options.binary.empty() ? novex_binary() : options.binary;
    if (binary.empty()) throw std::runtime_error("no program to run: NOVEX_BIN is not set");

    std::vector<std::string> argv_strings = {binary};
    argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
    PtyOptions with_state = options;
    for (const std::string& e : options.env) {
        if (name_of(e) == "XDG_STATE_HOME") state_home_ = e.substr(e.find('=') + 1);
    }
    if (state_home_.empty()) {
        char name[] = "/tmp/nvstateXXXXXX";
        if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
        state_home_ = name;
        own_state_home_ = true;
        with_state.env.push_back("XDG_STATE_HOME=" + state_home_);
    }
    std::vector<std::string> env_strings = child_environment(with_state);
    std::vector<char*> argv = pointers(argv_strings);
    std::vector<char*> envp = pointers(env_strings);

    answers_black_ = options.answers_black_background;
    ignores_repeat_ = options.ignores_repeat;
    answers_ = options.answers;
    answer_delay_ms_ = options.answer_delay_ms;
    answer_byte_ms_ = options.answer_byte_ms;
    vt_ = std::make_unique<testing::VtermScreen>(options.rows, options.cols);
    // Answers of the terminal (device reports) are collected while it reads, then given back.
    vt_->on_output([](const char* s, size_t len,
                      void* user) { static_cast<std::string*>(user)->append(s, len); },
                   &own_answers_);

    if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(options.rows);
    ws.ws_col = static_cast<unsigned short>(options.cols);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error(std::string("forkpty failed: ") + strerror(errno));
    if (pid_ == 0) {
        // Only async-signal-safe calls from here on: the test may have other threads.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        if (!options.stdin_path.empty()) {
            const int in = open(options.stdin_path.c_str(), O_RDONLY);
            if (in < 0 || dup2(in, 0) < 0) _exit(126);
            close(in);
        }
        if (!options.stdout_path.empty()) {
            const int out = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || dup2(out, 1) < 0) _exit(126);
            close(out);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    answerer_ = std::thread([this] { give_answers(); });
    pump_ = std::thread([this] { pump(); });
}

PtySession::~PtySession() {
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    const char stop = 'x';
    if (::write(wake_[1], &stop, 1) < 0) {
        // The pump also ends at the end of the output.
    }
    if (pump_.joinable()) pump_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        answers_changed_.notify_all();
    }
    if (answerer_.joinable()) answerer_.join();
    if (master_ >= 0) close(master_);
    close(wake_[0]);
    close(wake_[1]);
    if (own_state_home_) {
        std::error_code ignored;
        std::filesystem::remove_all(state_home_, ignored);
    }
}

std::string PtySession::rescued() const {
    std::ifstream in(state_home_ + "/novex/rescued.txt", std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

namespace {

// `got` without CSI n b; a control sequence cut off at its end waits in `held` for the rest.
std::string without_repeat(std::string& held, std::string_view got) {
    const std::string in = std::exchange(held, std::string()) + std::string(got);
    std::string out;
    size_t i = 0;
    while (i < in.size()) {
        if (in[i] != '\033' || (i + 1 < in.size() && in[i + 1] != '[')) {
            out += in[i++];
            continue;
        }
        size_t end = i + 2;
        while (end < in.size() && in[end] >= 0x20 && in[end] <= 0x3F) ++end;
        if (end >= in.size()) {
            held = in.substr(i);
            break;
        }
        if (in[end] != 'b') out.append(in, i, end - i + 1);
        i = end + 1;
    }
    return out;
}

}  // namespace

// Reads what is waiting; true at the end of the output (the terminal's other side closed).
bool PtySession::drain_locked() {
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            const std::string_view got(buf, static_cast<size_t>(n));
            answer(got);
            bytes_ += static_cast<size_t>(n);
            received_.append(got);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return false;
        return true;  // EIO (or 0): every holder of the other side has closed it
    }
}

namespace {

constexpr std::string_view shape_query = "\033P$q q\033\\";

// `got` without the shape query, which the family answers (or not) itself.
std::string without_shape_query(std::string_view got) {
    std::string out(got);
    for (size_t at; (at = out.find(shape_query)) != std::string::npos;)
        out.erase(at, shape_query.size());
    return out;
}

}  // namespace

void PtySession::answer(std::string_view got) {
    const auto asked = [&](std::string_view q) { return got.find(q) != std::string_view::npos; };
    const std::string white = "rgb:ffff/ffff/ffff", black = "rgb:0000/0000/0000";
    const auto osc = [](const char* what, const std::string& colour) {
        return std::string("\033]") + what + colour + "\033\\";
    };
    // The family's answers before libvterm's to the same read, as a terminal answers in order
    // (the device attributes, which libvterm gives, last).
    std::string first, after;
    switch (answers_) {
        case Answers::Libvterm:
        case Answers::Nothing:
        case Answers::Urxvt:
            break;
        case Answers::XtermLight:
        case Answers::XtermDark: {
            const bool light = answers_ == Answers::XtermLight;
            if (asked("\033[>0q")) first += "\033P>|XTerm(379)\033\\";
            if (asked("\033]11;?")) first += osc("11;", light ? white : black);
            if (asked("\033]4;0;?")) first += osc("4;0;", black);
            if (asked("\033]12;?")) first += osc("12;", light ? black : white);
            if (asked(shape_query)) first += "\033P1$r2 q\033\\";
            break;
        }
        case Answers::Tmux:
            if (asked("\033[>0q")) first += "\033P>|tmux 3.3a\033\\";
            break;
        case Answers::Screen:
            if (asked("\033]11;?")) after += osc("11;", white);
            if (asked(shape_query)) after += "\033P1$r4 q\033\\";
            break;
    }
    if (answers_black_) {
        if (asked("\033]11;?")) first += osc("11;", black);
        if (asked("\033]4;0;?")) first += osc("4;0;", black);
    }
    const std::string shown =
        answers_ == Answers::Libvterm ? std::string(got) : without_shape_query(got);
    vt_->feed(ignores_repeat_ ? without_repeat(held_, shown) : shown);
    std::string all = first + std::exchange(own_answers_, std::string()) + after;
    if (answers_ == Answers::Nothing || all.empty()) return;
    const auto now = Clock::now();
    auto at = now + std::chrono::milliseconds(answer_delay_ms_);
    if (!due_.empty() && due_.back().first > at) at = due_.back().first;
    for (char c : all) {
        due_.emplace_back(at, c);
        at += std::chrono::milliseconds(answer_byte_ms_);
    }
    answers_changed_.notify_all();
}

// Gives each answer byte when it is due, the ones due together in one write.
void PtySession::give_answers() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stopping_) return;
        if (due_.empty()) {
            answers_changed_.wait(lock);
            continue;
        }
        const auto when = due_.front().first;
        if (Clock::now() < when) {
            answers_changed_.wait_until(lock, when);
            continue;
        }
        std::string bytes;
        size_t n = 0;
        while (n < due_.size() && due_[n].first <= when) bytes += due_[n++].second;
        due_.erase(due_.begin(), due_.begin() + static_cast<long>(n));
        for (size_t done = 0; done < bytes.size() && master_ >= 0;) {
            const ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (w <= 0) break;
            done += static_cast<size_t>(w);
        }
        changed_.notify_all();
    }
}

bool PtySession::wait_answers_given(double seconds) {
    const auto deadline = deadline_after(seconds);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!due_.empty()) {
        if (Clock::now() >= deadline) return false;
        changed_.wait_until(lock, deadline);
    }
    return true;
}

void PtySession::pump() {
    for (;;) {
        bool watch_output;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            watch_output = !eof_;
        }
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {master_, POLLIN, 0}};
        if (poll(fds, watch_output ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        if (watch_output && fds[1].revents) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (drain_locked()) eof_ = true;
            changed_.notify_all();
        }
    }
}

bool PtySession::reap(bool block) {
    if (reaped_) return true;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r != pid_) return false;
    reaped_ = true;
    if (WIFEXITED(status)) {
        status_ = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        signaled_ = true;
        signal_number_ = WTERMSIG(status);
        status_ = 128 + signal_number_;
    }
    return true;
}

void PtySession::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{master_, POLLOUT, 0};
            if (poll(&p, 1, 10000) <= 0) return;  // the program takes no input
            continue;
        }
        return;
    }
}

bool PtySession::wait_until(const std::function<bool(const ScreenState&)>& pred, double seconds) {
    const auto deadline = deadline_after(seconds);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (pred(vt_->state())) return true;
        if (eof_ || Clock::now() >= deadline) return false;
        changed_.wait_until(lock, deadline);
    }
}

bool PtySession::wait_for(int row, int col, std::string_view text, double seconds) {
    return wait_until(
        [&](const ScreenState& s) {
            if (row < 1 || row > screen_rows || col < 1 ||
                col - 1 + static_cast<int>(text.size()) > screen_columns)
                return false;
            for (size_t i = 0; i < text.size(); ++i)
                if (s.at(row, col + static_cast<int>(i)).ch != static_cast<uint8_t>(text[i]))
                    return false;
            return true;
        },
        seconds);
}

VTermScreenCell PtySession::raw_cell(int row, int column) const {
    std::lock_guard lock(mutex_);
    return vt_->raw_cell(row, column);
}

ScreenState PtySession::screen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return vt_->state();
}

testing::TerminalCursor PtySession::cursor() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return vt_->cursor();
}

int PtySession::bells() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return vt_->bells();
}

bool PtySession::wait_bells(int count, double seconds) {
    const auto deadline = deadline_after(seconds);
    std::unique_lock<std::mutex> lock(mutex_);
    while (vt_->bells() < count) {
        if (eof_ || Clock::now() >= deadline) return false;
        changed_.wait_until(lock, deadline);
    }
    return true;
}

size_t PtySession::output_bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

std::string PtySession::output() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void PtySession::signal(int sig) {
    if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

void PtySession::resize(int rows, int cols) {
    std::lock_guard<std::mutex> lock(mutex_);
    vt_->resize(rows, cols);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
}

void PtySession::hang_up() {
    // The pump stops first, so that nothing reads from the descriptor while it is closed.
    const char stop = 'x';
    if (::write(wake_[1], &stop, 1) < 0) return;
    if (pump_.joinable()) pump_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    drain_locked();
    close(master_);
    master_ = -1;
    eof_ = true;
    changed_.notify_all();
}

int PtySession::wait_exit(double seconds) {
    const auto deadline = deadline_after(seconds);
    std::unique_lock<std::mutex> lock(mutex_);
    // The program's end, then the end of its output (which may come a moment later).
    while (!reap(false)) {
        if (Clock::now() >= deadline) return -1;
        changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
    while (!eof_ && Clock::now() < deadline) {
        if (drain_locked()) eof_ = true;
        if (!eof_) changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
    return status_;
}

bool PtySession::exited() {
    return reap(false);
}

}  // namespace novex::e2e
