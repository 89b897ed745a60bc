// Draws the console's screen model on a real terminal through terminfo. ScreenPainter
// (platform/terminal/screen_painter.h) works out what to send and holds every rule of the
// drawing; this class sends it, everything one present() sends in one write(). It sets the
// terminal's modes at start-up and gives them back at the end.
//
// Write errors are ignored: a terminal that is gone is noticed by the keyboard. A terminal that
// takes nothing is waited for until an end is asked for (write_terminal).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/terminal/screen_painter.h"

namespace novex {

class Tty;

struct TerminalOptions {
    std::string term;          // terminal type; empty: $TERM
    std::optional<bool> utf8;  // whether the terminal takes UTF-8; nullopt: from the locale
};

class TerminalDisplay : public Display {
  public:
    // Draws on the controlling terminal; restore() also gives it back its start-up modes.
    TerminalDisplay(Tty& tty, int rows, int columns, const TerminalOptions& options = {});
    // Draws on any file descriptor. A size of 0 (unknown) counts as 80 x 25.
    TerminalDisplay(int fd, int rows, int columns, const TerminalOptions& options = {});
    ~TerminalDisplay() override = default;
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    // The first call also switches autowrap off and the cursor keys to the description's mode.
    void present(const ScreenState& screen) override;
    void bell() override;
    // Default colours, cursor visible in the terminal's default shape, autowrap on, keypad off,
    // the cursor at the model's cursor, moved to the next row where it is not at a row's
    // start; the screen below it erased in the terminal's own colours, the rest kept.
    void restore() override;
    // The terminal has a new size: everything is drawn again from the last model.
    void resize(int rows, int columns);
    // The terminal has been away (the program stopped) and may show anything: the start-up
    // modes sent again and everything drawn from the last model, at the size it has now.
    void redraw();
    // Bytes another part of the terminal's user needs sent first at restore() (the keyboard's
    // protocol switched off), asked for at that moment.
    void set_restore_extra(std::function<std::string()> bytes) {
        restore_extra_ = std::move(bytes);
    }
    // The mode part of restore() as fixed bytes, for an emergency restore from a crash signal
    // (the cursor is left where it is).
    std::string restore_sequence() const { return painter_.restore_sequence(); }

    // The terminal answered that its default background is its colour 0 (true), or did not
    // answer (false): with the answer, erasing without background-colour erase still leaves
    // exactly the model's black.
    void set_default_background_black(bool black) { painter_.set_default_background_black(black); }
    // What to ask the terminal at start, and its answers (ScreenPainter::startup_query).
    std::string startup_query() const { return painter_.startup_query(); }
    void take_replies(const TerminalReplies& replies) { painter_.take_replies(replies); }
    // Nothing is drawn until answered() (or restore()): the answers say how to draw, and the
    // keyboard's waits, the start-up pauses among them, carry them in. Models presented
    // meanwhile are kept; the last one is drawn then.
    void hold_first_paint() { holding_ = true; }
    // The terminal's answers so far, taken as take_replies() takes them; what is held is drawn.
    void answered(const TerminalReplies& replies);

    // The terminal is too small: the notice asking for more stands in the screen's place.
    bool too_small() const { return painter_.too_small(); }
    bool utf8() const { return painter_.utf8(); }
    const TerminalCaps& caps() const { return painter_.caps(); }

  private:
    void write_out(const std::string& bytes) const;
    void release_hold();

    int fd_;
    Tty* tty_ = nullptr;
    ScreenPainter painter_;
    bool started_ = false;  // the start-up modes have been sent
    bool holding_ = false;  // hold_first_paint() until answered()
    std::optional<ScreenState> last_;
    std::function<std::string()> restore_extra_;
};

}  // namespace novex
