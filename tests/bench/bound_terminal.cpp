// The terminal's description for the lower bound, read from terminfo by the bench itself, in a
// file of its own: terminfo's header defines its capability names as macros.
#include "tests/bench/lower_bound.h"
// After the project's headers: terminfo's header defines names such as `columns` as macros.
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

#include <algorithm>
#include <string>

namespace novex::bench {

namespace {

// Without "$<5>" and the like: a delay, not bytes, on any terminal that takes XON/XOFF.
std::string without_padding(const char* s) {
    std::string out;
    for (const char* p = s; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = p + 2;
            while (*end != '\0' && *end != '>') ++end;
            if (*end == '>') {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

const char* raw(const char* name) {
    char* s = tigetstr(name);
    return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

std::string cap(const char* name) {
    const char* s = raw(name);
    return s ? without_padding(s) : std::string();
}

std::string cap(const char* name, int a, int b = 0) {
    const char* s = raw(name);
    if (s == nullptr) return {};
    const char* r = tiparm(s, a, b);
    return r ? without_padding(r) : std::string();
}

BoundCaps read_entry(const std::string& name) {
    BoundCaps c;
    c.name = name;
    c.erase_in_color = tigetflag("bce") > 0;
    c.colors = std::max(0, tigetnum("colors"));
    c.bold = cap("bold");
    c.blink = cap("blink");
    c.rev = cap("rev");
    c.smul = cap("smul");
    c.civis = cap("civis");
    c.cnorm = cap("cnorm");
    c.clear = cap("clear");
    c.el = cap("el");
    c.el1 = cap("el1");
    c.home = cap("home");
    c.cuu1 = cap("cuu1");
    c.cuf1 = cap("cuf1");
    c.cub1 = cap("cub1");
    c.ind = cap("ind");
    for (int k = 0; k < 16 && k < c.colors; ++k) c.setaf[k] = cap("setaf", k);
    for (int k = 0; k < 8 && k < c.colors; ++k) c.setab[k] = cap("setab", k);
    c.cup.resize(screen_rows * screen_columns);
    for (int r = 1; r <= screen_rows; ++r)
        for (int col = 1; col <= screen_columns; ++col)
            c.cup[(r - 1) * screen_columns + col - 1] = cap("cup", r - 1, col - 1);
    for (int n = 1; n <= screen_columns; ++n) {
        c.hpa[n] = cap("hpa", n - 1);
        c.cuf[n] = cap("cuf", n);
        c.cub[n] = cap("cub", n);
        c.ech[n] = cap("ech", n);
        const std::string a = cap("rep", 'A', n + 1), b = cap("rep", 'B', n + 1);
        if (a.size() > 1 && a[0] == 'A' && b.size() > 1 && b[0] == 'B' &&
            a.compare(1, std::string::npos, b, 1) == 0)
            c.rep_after[n] = a.substr(1);
    }
    for (int n = 1; n <= screen_rows; ++n) {
        c.vpa[n] = cap("vpa", n - 1);
        c.cuu[n] = cap("cuu", n);
        c.cud[n] = cap("cud", n);
        c.indn[n] = cap("indn", n);
    }
    c.csr.resize(512);
    for (int bottom = 1; bottom < 512; ++bottom) c.csr[bottom] = cap("csr", 0, bottom - 1);
    for (int style = 0; style <= 6; ++style) c.cursor_style[style] = cap("Ss", style);
    return c;
}

}  // namespace

BoundTerminal BoundTerminal::load(const std::string& term, bool utf8, int rows) {
    BoundTerminal t;
    t.utf8 = utf8;
    t.rows = rows;
    TERMINAL* previous = cur_term;
    int status = 0;
    std::string name = term;
    if (setupterm(name.c_str(), -1, &status) != OK) {
        t.stand_in = true;
        name = "vt100";
        if (setupterm(name.c_str(), -1, &status) != OK) return t;
    }
    TERMINAL* loaded = cur_term;
    t.caps = read_entry(name);
    t.cr = cap("cr");
    t.cud1 = cap("cud1");
    set_curterm(previous);
    del_curterm(loaded);
    t.default_black = t.caps.colors < 8;
    t.model = work_out_model(t);
    return t;
}

}  // namespace novex::bench
