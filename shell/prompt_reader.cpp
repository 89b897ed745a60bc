#include "shell/prompt_reader.h"

#include <unistd.h>

#include <cerrno>

#include "platform/write_fully.h"

namespace novex::shell {

namespace {

// A longer line than this is refused key by key with the bell, as DOS's buffer refuses.
constexpr size_t longest_line = 4096;

// The echo goes to the terminal; when it cannot be written there is nowhere to say so.
void write_out(const std::string& bytes) {
    (void)write_fully(1, bytes);
}

// The prompt's modes: keys one at a time and unechoed, Ctrl-C a signal, the Enter key's
// carriage return as it is; the rest (output, flow control, the control keys) as found at start.
termios reading_modes(const termios& start) {
    termios t = start;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    t.c_lflag |= ISIG;
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// The bytes of the line's last character (a UTF-8 sequence counts as one).
size_t last_character_size(const std::string& line) {
    size_t n = 1;
    while (n < line.size() && (static_cast<unsigned char>(line[line.size() - n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

}  // namespace

PromptReader::PromptReader(volatile sig_atomic_t& interrupted) : interrupted_(interrupted) {
    termios t{};
    if (::isatty(0) == 1 && ::tcgetattr(0, &t) == 0) start_modes_ = t;
}

PromptReader::~PromptReader() {
    if (start_modes_) ::tcsetattr(0, TCSADRAIN, &*start_modes_);
}

bool PromptReader::read(const std::function<void()>& prompt, std::string& line) {
    line.clear();
    if (!start_modes_) return read_plain(prompt, line);
    termios before{};
    const bool noted = ::tcgetattr(0, &before) == 0;
    const termios reading = reading_modes(*start_modes_);
    ::tcsetattr(0, TCSADRAIN, &reading);
    const bool got = read_from_terminal(prompt, line);
    if (noted) ::tcsetattr(0, TCSADRAIN, &before);
    return got;
}

bool PromptReader::read_from_terminal(const std::function<void()>& prompt, std::string& line) {
    // The control keys as the terminal had them at start; one switched off matches nothing.
    const auto key = [&](int which) {
        const cc_t c = start_modes_->c_cc[which];
        return c == _POSIX_VDISABLE ? -1 : static_cast<int>(c);
    };
    const int erase = key(VERASE), kill = key(VKILL), end = key(VEOF);
    bool in_sequence = false;  // an escape sequence (a cursor or function key) is swallowed
    bool after_escape = false;
    prompt();
    for (;;) {
        unsigned char c;
        if (!next_byte(prompt, line, c)) return false;
        if (after_escape) {
            after_escape = false;
            in_sequence = c == '[' || c == 'O';
            if (in_sequence) continue;
        } else if (in_sequence) {
            in_sequence = !(c >= 0x40 && c <= 0x7E);
            continue;
        }
        if (c == '\r' || c == '\n') {
            write_out("\r\n");
            return true;
        }
        if (c == 0x1B) {
            after_escape = true;
        } else if (c == 0x08 || c == 0x7F || c == erase) {
            if (!line.empty()) {
                line.erase(line.size() - last_character_size(line));
                write_out("\b \b");
            }
        } else if (c == kill) {
            for (; !line.empty(); line.erase(line.size() - last_character_size(line)))
                write_out("\b \b");
        } else if (c == end) {
            if (line.empty()) return false;
        } else if (c >= 0x20 || c == '\t') {
            if (line.size() >= longest_line) {
                write_out("\a");
                continue;
            }
            line += static_cast<char>(c);
            // A tab takes one cell, so that Backspace takes it back like any character.
            write_out(c == '\t' ? std::string(" ") : std::string(1, static_cast<char>(c)));
        }
    }
}

bool PromptReader::next_byte(const std::function<void()>& prompt, std::string& line,
                             unsigned char& c) {
    for (;;) {
        const ssize_t n = ::read(0, &c, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) {
            if (interrupted_) {
                interrupted_ = 0;
                line.clear();
                write_out("\r\n");
                prompt();
            }
            continue;
        }
        return false;
    }
}

bool PromptReader::read_plain(const std::function<void()>& prompt, std::string& line) {
    prompt();
    for (;;) {
        unsigned char byte;
        if (!next_byte(prompt, line, byte)) return false;  // typed without its Enter: dropped
        const char c = static_cast<char>(byte);
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        line += c;
    }
}

}  // namespace novex::shell
