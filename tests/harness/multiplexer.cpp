#include "tests/harness/multiplexer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/harness/pty_session.h"

namespace novex::e2e {

namespace {

std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs a shell command; its standard output.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string unique_name() {
    static std::atomic<int> counter{0};
    return "novex-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

int colour_of(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return 1000;  // a direct colour: never one of the program's
}

}  // namespace

std::string ShownScreen::row_text(int r) const {
    std::string out;
    for (int c = 1; c <= columns; ++c) out += at(r, c).text;
    return out;
}

MuxSession::MuxSession(const MuxOptions& options) : options_(options) {
    socket_ = unique_name();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / socket_;
    std::filesystem::create_directories(dir);
    screendir_ = (dir / "screens").string();
    std::filesystem::create_directories(screendir_);
    chmod(screendir_.c_str(), 0700);
    {
        std::ofstream conf(dir / "tmux.conf");
        conf << "set -g remain-on-exit on\nset -g status off\n"
                "set -g default-terminal tmux-256color\nset -g escape-time 0\n";
        std::ofstream rc(dir / "screenrc");
        rc << "startup_message off\nvbell off\nhardstatus off\n";
    }
    const std::string binary = options.binary.empty() ? novex_binary() : options.binary;
    std::string program = "env -u LC_ALL -u LC_CTYPE LANG=" + shell_quoted(options.lang) + " ";
    program += options.term.empty() ? "-u TERM " : "TERM=" + shell_quoted(options.term) + " ";
    program += shell_quoted(binary);
    std::string command;
    if (options.mux == Multiplexer::Tmux) {
        command = "exec " + program;
    } else {
        command = "exec env SCREENDIR=" + shell_quoted(screendir_) + " screen -S " +
                  shell_quoted(socket_) + " -c " + shell_quoted((dir / "screenrc").string()) + " " +
                  program;
    }
    tmux_socket_ = (dir / "tmux.socket").string();
    const std::string start = "tmux -S " + shell_quoted(tmux_socket_) + " -f " +
                              shell_quoted((dir / "tmux.conf").string()) +
                              " new-session -d -x 80 -y 25 -c " + shell_quoted(options.cwd) + " " +
                              shell_quoted(command) + " >/dev/null 2>&1 && echo ok";
    started_ = run(start).find("ok") != std::string::npos;
    if (!started_) return;
    PtyOptions client;
    client.binary = "/usr/bin/tmux";
    client.args = {"-S", tmux_socket_, "attach-session"};
    client.term = "xterm-256color";
    client.cwd = options.cwd;
    client_ = std::make_unique<PtySession>(client);
}

MuxSession::~MuxSession() {
    client_.reset();
    if (options_.mux == Multiplexer::Screen)
        run("SCREENDIR=" + shell_quoted(screendir_) + " screen -S " + shell_quoted(socket_) +
            " -X quit >/dev/null 2>&1");
    tmux("kill-server");
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / socket_, ec);
}

std::string MuxSession::tmux(const std::string& args) const {
    return run("tmux -S " + shell_quoted(tmux_socket_) + " " + args + " 2>/dev/null");
}

void MuxSession::send(std::string_view bytes) {
    if (bytes.empty()) return;
    std::string hex;
    char buf[4];
    for (char c : bytes) {
        std::snprintf(buf, sizeof buf, " %02x", static_cast<unsigned char>(c));
        hex += buf;
    }
    tmux("send-keys -t 0 -H" + hex);
}

ShownScreen MuxSession::screen() const {
    ShownScreen s;
    if (!client_) return s;
    for (int r = 1; r <= ShownScreen::rows; ++r)
        for (int c = 1; c <= ShownScreen::columns; ++c) {
            const VTermScreenCell raw = client_->raw_cell(r, c);
            ShownCell& cell = s.at(r, c);
            cell.text.clear();
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && raw.chars[i]; ++i)
                append_utf8(cell.text, static_cast<char32_t>(raw.chars[i]));
            if (cell.text.empty()) cell.text = " ";
            cell.fg = colour_of(raw.fg, true);
            cell.bg = colour_of(raw.bg, false);
            cell.bold = raw.attrs.bold;
            cell.underline = raw.attrs.underline != 0;
            cell.blink = raw.attrs.blink;
            cell.reverse = raw.attrs.reverse;
        }
    const testing::TerminalCursor cursor = client_->cursor();
    s.cursor_row = cursor.row;
    s.cursor_column = cursor.column;
    s.cursor_visible = cursor.visible;
    s.dead = tmux("display-message -p -t 0 '#{pane_dead}'").find('1') != std::string::npos;
    return s;
}

bool MuxSession::wait_until(const std::function<bool(const ShownScreen&)>& pred, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (pred(screen())) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace novex::e2e
