#include "platform/terminal/terminal_display.h"

#include <string>

#include "platform/terminal/tty.h"
#include "platform/user_locale.h"

namespace novex {

TerminalDisplay::TerminalDisplay(Tty& tty, int rows, int columns, const TerminalOptions& options)
    : fd_(tty.fd()),
      tty_(&tty),
      painter_(TerminalCaps::load(options.term), options.utf8 ? *options.utf8 : locale_is_utf8(),
               rows, columns) {}

TerminalDisplay::TerminalDisplay(int fd, int rows, int columns, const TerminalOptions& options)
    : fd_(fd),
      painter_(TerminalCaps::load(options.term), options.utf8 ? *options.utf8 : locale_is_utf8(),
               rows, columns) {}

void TerminalDisplay::answered(const TerminalReplies& replies) {
    painter_.take_replies(replies);
    release_hold();
}

void TerminalDisplay::release_hold() {
    if (!holding_) return;
    holding_ = false;
    if (last_) present(*last_);
}

void TerminalDisplay::present(const ScreenState& screen) {
    last_ = screen;
    if (holding_) return;
    std::string out;
    if (!started_) {
        out += painter_.start();
        started_ = true;
    }
    out += painter_.paint(screen);
    write_out(out);
}

void TerminalDisplay::redraw() {
    int rows = 0;
    int columns = 0;
    if (tty_) tty_->size(rows, columns);
    painter_.forget_terminal(rows, columns);
    if (last_) present(*last_);
}

void TerminalDisplay::resize(int rows, int columns) {
    if (rows <= 0 || columns <= 0) return;
    painter_.resized(rows, columns);
    if (started_ && last_) present(*last_);
}

void TerminalDisplay::bell() {
    write_out("\a");
}

void TerminalDisplay::restore() {
    // What the program last showed stays on the terminal after it, as always.
    release_hold();
    std::string out = restore_extra_ ? restore_extra_() : std::string();
    if (started_) {
        out += painter_.leave(last_);
        started_ = false;
    }
    write_out(out);
    if (tty_) tty_->restore_modes();
}

void TerminalDisplay::write_out(const std::string& bytes) const {
    write_terminal(fd_, bytes);
}

}  // namespace novex
