#include "platform/terminal/terminal_display.h"

#include <langinfo.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/terminal/tty.h"

namespace novex {

namespace {

bool names_utf8(const char* s) {
    if (!s) return false;
    std::string v(s);
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
}

// Whether the user's locale speaks UTF-8; the process's own locale is left as it was.
bool locale_is_utf8() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current ? current : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "")) {
        utf8 = names_utf8(nl_langinfo(CODESET));
    } else {
        for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* v = std::getenv(var);
            if (v && *v) {
                utf8 = names_utf8(v);
                break;
            }
        }
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

}  // namespace

TerminalDisplay::TerminalDisplay(Tty& tty, int rows, int columns, const TerminalOptions& options)
    : fd_(tty.fd()),
      tty_(&tty),
      painter_(TerminalCaps::load(options.term), options.utf8 ? *options.utf8 : locale_is_utf8(),
               rows, columns) {}

TerminalDisplay::TerminalDisplay(int fd, int rows, int columns, const TerminalOptions& options)
    : fd_(fd),
      painter_(TerminalCaps::load(options.term), options.utf8 ? *options.utf8 : locale_is_utf8(),
               rows, columns) {}

void TerminalDisplay::present(const ScreenState& screen) {
    last_ = screen;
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
    painter_.forget(rows, columns, true);
    if (last_) present(*last_);
}

void TerminalDisplay::resize(int rows, int columns) {
    if (rows <= 0 || columns <= 0) return;
    painter_.forget(rows, columns, false);
    if (started_ && last_) present(*last_);
}

void TerminalDisplay::bell() {
    write_out("\a");
}

void TerminalDisplay::restore() {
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
