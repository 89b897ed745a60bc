// The controlling terminal (/dev/tty): the program's screen and keyboard. Keeps the modes found
// at start so that every end, and the child of the command interpreter, can have them back.
//
// The terminal is opened non-blocking, so that a terminal that takes nothing (a stalled link,
// output held by flow control) never holds the program past an end asked for by a signal:
// every write to it goes through write_terminal.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <memory>
#include <string_view>

namespace novex {

class Tty {
  public:
    // Opens /dev/tty and notes its modes; nullptr when there is no controlling terminal.
    static std::unique_ptr<Tty> open();
    ~Tty();
    Tty(const Tty&) = delete;
    Tty& operator=(const Tty&) = delete;

    int fd() const { return fd_; }
    // Raw mode: no echo, no line editing, no signals from keys, no output processing, so that
    // Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z and Ctrl-\ arrive as keys; on a serial line (not a
    // pseudo-terminal) whose IXON was on at start, XON/XOFF flow control stays as found.
    void enter_raw();
    // Whether raw mode keeps the flow control of `startup` on the terminal line `line` (a
    // device number): only a line that is no pseudo-terminal keeps it.
    static bool keeps_flow_control(const termios& startup, dev_t line);
    static bool is_pseudo_terminal(dev_t line);
    // The device of the terminal line that `fd` stands for: for /dev/tty (a device of its own,
    // whatever line it leads to) the controlling terminal's line. 0 when it cannot be told.
    static dev_t line_device(int fd);
    // The modes found at start, put back once the output has gone out. At an end asked for by a
    // signal the output is waited for only as long as write_terminal's grace, then the modes go
    // back regardless.
    void restore_modes();
    const termios& startup_modes() const { return startup_; }
    // Rows and columns as the terminal reports them (0, 0 when it cannot tell).
    void size(int& rows, int& columns) const;

  private:
    explicit Tty(int fd, const termios& modes) : fd_(fd), startup_(modes) {}
    int fd_;
    termios startup_;
};

// Writes all of `bytes` to the terminal `fd`, waiting while it takes nothing. Once an end has
// been asked for (signals::termination_requested) the terminal gets a grace of one second in all
// to take what is left; then the rest is dropped. False when not everything was written (the
// terminal gone, or stalled at an end).
bool write_terminal(int fd, std::string_view bytes);

}  // namespace novex
