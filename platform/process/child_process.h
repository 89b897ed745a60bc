// The command interpreter's child process, run in a pseudo-terminal of its own while the editor
// lends it the screen and the keyboard.
//
// The pseudo-terminal is 80 x 25 (80 x 24 on a terminal of 24 rows, so that nothing the child
// writes falls on the row that is not shown) and has the terminal modes found at start, so the
// child sees an ordinary cooked terminal while the real one stays raw. Its output goes through
// libvterm into the screen model and is presented on the display as it comes; the keys typed go
// to it byte for byte, so its Ctrl-C (and a Ctrl-Break, forwarded as SIGINT) are its own. The
// keys typed ahead of it wait until it reads keys itself (see set_keyboard); the editor keeps
// the slave side open to see the child's modes and to take back what it never read. A resize
// while it runs redraws the screen, or shows the size notice, as everywhere else. The project's
// own interpreter reports the folder it ends in, and the editor changes to it
// (platform/process/folder_report.h).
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

    // The keyboard's share in a run: the keys typed ahead, taken as the bytes a terminal sends
    // for them (given the child's erase character), and the way back for what the child never
    // read. The typed-ahead keys reach the child once it reads keys out of canonical mode (the
    // interactive prompt); a child that never does leaves them, with whatever it was sent and
    // did not read, to be given back when it ends.
    using TakeTypedAhead = std::function<std::string(char erase)>;
    using GiveBack = std::function<void(const std::string& bytes)>;
    void set_keyboard(TakeTypedAhead take, GiveBack give_back) {
        take_typed_ahead_ = std::move(take);
        give_back_ = std::move(give_back);
    }
    // Called with the terminal's rows and columns when it is resized while a child runs; the
    // screen is presented again after it.
    using ResizeHandler = std::function<void(int rows, int columns)>;
    void set_resize_handler(ResizeHandler handler) { on_resize_ = std::move(handler); }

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
    TakeTypedAhead take_typed_ahead_;
    GiveBack give_back_;
    ResizeHandler on_resize_;
    std::function<void(bool)> suspend_;
};

}  // namespace novex
