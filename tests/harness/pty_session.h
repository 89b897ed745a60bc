// The real program in a pseudo-terminal, its output read into a terminal in memory (libvterm)
// and read back as the console's screen model, so that end-to-end tests compare whole screens
// cell by cell with testing::ExpectedScreen and testing::SameCells.
//
// Output is read by a background thread as it comes, so the program never waits on the test.
// Every wait has a deadline and returns false (or -1) when it passes; nothing sleeps a fixed
// time. A session whose program is still running when it ends kills it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/testing/vterm_screen.h"

namespace novex::e2e {

// How the terminal answers the program's queries at start.
enum class Answers {
    Libvterm,    // as libvterm does: the device attributes, the cursor's place and shape
    Nothing,     // nothing at all, not even the device attributes
    XtermLight,  // xterm 379 in its own colours, black on white: OSC 11, 4, 12, XTVERSION,
                 // DECRQSS (a steady block), the device attributes
    XtermDark,   // the same in white on black
    Urxvt,       // rxvt-unicode: only the device attributes and the cursor's place
    Tmux,        // tmux 3.3a: its version and the device attributes, no colours, no shape
    Screen,      // GNU screen in xterm -uc: the device attributes at once from screen, then
                 // the outer terminal's background and shape (a steady underline), passed on
};

struct PtyOptions {
    std::string binary{};            // the program; empty: $NOVEX_BIN
    std::string cwd{};               // its working directory; empty: the test's own
    std::vector<std::string> env{};  // "NAME=VALUE" set on top of the test's environment
    int rows = 25;
    int cols = 80;
    std::vector<std::string> unset_env{};  // names removed from the environment
    std::string stdout_path{};  // non-empty: standard output goes to this file (created, truncated)
    std::string stdin_path{};   // non-empty: standard input comes from this file
    std::vector<std::string> args{};      // argv[1..]
    std::string term = "xterm-256color";  // TERM
    std::string lang = "C.UTF-8";         // LANG (LC_ALL and LC_CTYPE are removed)
    // Answer the colour queries (OSC 11, OSC 4;0) as a terminal whose default background is
    // its colour 0, black; libvterm itself does not answer them.
    bool answers_black_background = false;
    // A terminal that ignores the repeat string (CSI n b), as rxvt-unicode does under
    // TERM=xterm-256color: the sequence is taken out before libvterm reads the output.
    bool ignores_repeat = false;
    Answers answers = Answers::Libvterm;
    // The answers held back this long, then given a byte at a time this far apart (a slow
    // link); 0: at once.
    int answer_delay_ms = 0;
    int answer_byte_ms = 0;
};

class PtySession {
  public:
    explicit PtySession(const PtyOptions& options);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Types bytes as the terminal sends them (keys, escape sequences).
    void send(std::string_view bytes);

    // Waits until `text` (code page 437 codes) stands at row, column (1-based). False when the
    // time passes, or when the program has ended without showing it.
    bool wait_for(int row, int col, std::string_view text, double seconds = 10);
    bool wait_until(const std::function<bool(const ScreenState&)>& pred, double seconds = 10);

    // The screen now: code page 437 characters ('?' for any other), attribute bytes, the
    // cursor's row, column and visibility, and its shape as scan lines (block 0-7, underline
    // 7-7, bar 0-1). Rows the terminal lacks are blank white on black.
    ScreenState screen() const;
    testing::TerminalCursor cursor() const;
    // One cell as libvterm holds it: every colour and attribute the terminal shows.
    VTermScreenCell raw_cell(int row, int column) const;
    int bells() const;
    // Waits until the terminal has rung its bell `count` times in all.
    bool wait_bells(int count, double seconds = 10);
    // Every byte received from the program so far: how many, and the bytes themselves.
    size_t output_bytes() const;
    std::string output() const;
    // Waits until the terminal has given every answer it held back or trickles; false when
    // the time passes first.
    bool wait_answers_given(double seconds = 60);

    void signal(int sig);
    // Changes the terminal's size; the program gets SIGWINCH.
    void resize(int rows, int cols);
    // Closes the terminal's side of the pseudo-terminal, as a terminal window closed: the
    // program gets SIGHUP and its reads end. The screen stays as last drawn; send does nothing.
    void hang_up();

    // Waits for the program to end and for all its output to arrive. Returns its exit status,
    // 128 + the signal's number when a signal ended it, -1 when the time passes first.
    int wait_exit(double seconds = 10);
    // The program's XDG_STATE_HOME: the one given in `env`, else a folder of the session's own
    // (removed with it), so that a rescued message never reaches the home folder of whoever
    // runs the tests. rescued() reads the rescue file there ("" when there is none).
    const std::string& state_home() const { return state_home_; }
    std::string rescued() const;
    bool exited();
    bool killed_by_signal() const { return signaled_; }
    int exit_signal() const { return signal_number_; }
    pid_t pid() const { return pid_; }

  private:
    void pump();
    // The terminal's answers to what it just read: its own (libvterm's) and the family's.
    void answer(std::string_view got);
    void give_answers();
    bool drain_locked();
    bool reap(bool block);

    pid_t pid_ = -1;
    int master_ = -1;
    int wake_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_ptr<testing::VtermScreen> vt_;
    size_t bytes_ = 0;
    std::string received_;
    bool eof_ = false;
    bool reaped_ = false;
    bool answers_black_ = false;
    bool ignores_repeat_ = false;
    std::string held_;  // the start of a control sequence cut by a read, kept for the rest
    Answers answers_ = Answers::Libvterm;
    int answer_delay_ms_ = 0, answer_byte_ms_ = 0;
    std::string own_answers_;  // libvterm's, collected while it reads
    // Answers not yet given, each byte with the time it is due; the thread that gives them.
    std::vector<std::pair<std::chrono::steady_clock::time_point, char>> due_;
    std::condition_variable answers_changed_;
    bool stopping_ = false;
    std::thread answerer_;
    int status_ = 0;
    bool signaled_ = false;
    int signal_number_ = 0;
    std::thread pump_;
    std::string state_home_;
    bool own_state_home_ = false;
};

// $NOVEX_BIN, the program under test.
std::string novex_binary();
// $NOVEX_SOURCE_DIR, the source tree (for the samples).
std::string source_dir();
// The build folder the tests belong to.
std::string build_dir();

}  // namespace novex::e2e
