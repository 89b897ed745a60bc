// The command interpreter's child process, run in a pseudo-terminal of its own while the editor
// lends it the screen and the keyboard.
//
// The pseudo-terminal is 80 x 25 (80 x 24 on a terminal of 24 rows, so that nothing the child
// writes falls on the row that is not shown) and has the terminal modes found at start, so the
// child sees an ordinary cooked terminal while the real one stays raw. Its output goes through
// libvterm into the screen model and is presented on the display as it comes; the keys typed go
// to it byte for byte, so its Ctrl-C (and a Ctrl-Break, forwarded as SIGINT) are its own.
//
// run() returns when the child has ended and its output has been drawn:
//   Done         the child ran, whatever its own status;
//   NotFound     exec failed: no such file, not a program, access refused (reported back by the
//                child before anything is drawn);
//   OutOfMemory  no process could be made (ENOMEM, EAGAIN), or exec lacked memory;
//   Terminated   an end was asked for by a signal, or the terminal was lost: the child's process
//                group was hung up (SIGHUP, then SIGKILL after a grace time).
// Either way nothing of the child's process group outlives the run: what the child left behind
// (a background process, one that ignores SIGHUP) is hung up and then killed, and may keep the
// run from returning for that grace time while it holds the child's terminal.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "platform/terminal/tty.h"

namespace novex {

class PtyProcessRunner : public ProcessRunner {
  public:
    PtyProcessRunner(Tty& tty, Display& display) : tty_(tty), display_(display) {}

    RunResult run(const std::string& path, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, ScreenState& screen) override;

    // The Linux program an interpreter path names. "\COMMAND.COM" (and C:'s root COMMAND.COM,
    // the same file) is the project's own interpreter, novex-command beside the running program;
    // another path written the DOS way ("C:\...", or with backslashes) is found as the editor
    // finds its files; anything else is a Linux path as it stands. "" when it names nothing
    // (another drive).
    static std::string program_path(const std::string& path);

    // Called while the child runs when SIGTSTP asks the editor to stop (true) or SIGCONT has
    // continued it (false), as TtyKeyboard::set_suspend_handler's handler is.
    void set_suspend_handler(std::function<void(bool stop)> handler) {
        suspend_ = std::move(handler);
    }

  private:
    Tty& tty_;
    Display& display_;
    std::function<void(bool)> suspend_;
};

}  // namespace novex
