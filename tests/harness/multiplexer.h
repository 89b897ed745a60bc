// The real program inside a real terminal multiplexer of the Debian station: tmux, or GNU screen
// (itself inside tmux). What the multiplexer shows is read back as an operator sees it: a tmux
// client attached in a pseudo-terminal draws the pane onto an xterm-like terminal in memory
// (libvterm), read cell by cell: the character, its colours, bold, underline, blink and reverse
// video, and the cursor. (`tmux capture-pane -e` cannot serve: it leaves out the colours of
// cells erased in colour past the last character of a row.)
//
// Each session has a private tmux socket (tmux -S, in a scratch folder of its own) and, for
// screen, a private SCREENDIR there too; the servers are ended and the folder removed with the
// session. Every wait polls with a deadline; nothing sleeps as an assertion.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace novex::e2e {

class PtySession;

enum class Multiplexer { Tmux, Screen };

struct MuxOptions {
    Multiplexer mux = Multiplexer::Tmux;
    std::string term;    // TERM the program runs under (empty: unset)
    std::string cwd;     // its working directory
    std::string binary;  // empty: $NOVEX_BIN
    std::string lang = "C.UTF-8";
};

// One cell as the multiplexer shows it. Colours: -1 the terminal's default, 0..255 indexed.
struct ShownCell {
    std::string text = " ";  // UTF-8
    int fg = -1;
    int bg = -1;
    bool bold = false, underline = false, blink = false, reverse = false;
    bool operator==(const ShownCell&) const = default;
};

struct ShownScreen {
    static constexpr int rows = 25, columns = 80;
    std::array<ShownCell, rows * columns> cells{};
    int cursor_row = 0, cursor_column = 0;  // 1-based
    bool cursor_visible = false;
    bool dead = false;  // the program has ended
    ShownCell& at(int r, int c) { return cells[(r - 1) * columns + (c - 1)]; }
    const ShownCell& at(int r, int c) const { return cells[(r - 1) * columns + (c - 1)]; }
    // Row r as text (UTF-8), for messages.
    std::string row_text(int r) const;
};

class MuxSession {
  public:
    explicit MuxSession(const MuxOptions& options);
    ~MuxSession();
    MuxSession(const MuxSession&) = delete;
    MuxSession& operator=(const MuxSession&) = delete;

    // False when the multiplexer could not be started.
    bool started() const { return started_; }
    // Types bytes as a terminal sends them.
    void send(std::string_view bytes);
    ShownScreen screen() const;
    // Polls until `pred` holds for the screen shown; false when `seconds` pass first.
    bool wait_until(const std::function<bool(const ShownScreen&)>& pred, double seconds = 30);

  private:
    std::string tmux(const std::string& args) const;

    MuxOptions options_;
    std::unique_ptr<PtySession> client_;
    std::string socket_;       // the session's name, and its scratch folder's
    std::string tmux_socket_;  // tmux's socket, in that folder: removed with it
    std::string screendir_;
    bool started_ = false;
};

}  // namespace novex::e2e
