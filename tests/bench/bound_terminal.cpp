// The terminal's description for the lower bound, in a file of its own: terminfo's header
// defines its capability names as macros.
#include "tests/bench/lower_bound.h"
// After the project's headers: terminfo's header defines names such as `columns` as macros.
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

#include <string>

namespace novex::bench {

namespace {

std::string string_capability(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
    return s;
}

}  // namespace

BoundTerminal BoundTerminal::load(const std::string& term, bool utf8, int rows) {
    BoundTerminal t;
    t.caps = TerminalCaps::load(term);
    t.utf8 = utf8;
    t.rows = rows;
    t.default_black = t.caps.colors < 8;
    TERMINAL* previous = cur_term;
    int status = 0;
    if (setupterm(t.caps.name.c_str(), -1, &status) == OK) {
        TERMINAL* loaded = cur_term;
        t.cr = string_capability("cr");
        t.cud1 = string_capability("cud1");
        set_curterm(previous);
        del_curterm(loaded);
    }
    t.model = work_out_model(t);
    return t;
}

}  // namespace novex::bench
