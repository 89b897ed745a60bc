#include "platform/terminal/terminal_caps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace novex {

namespace {

// Terminfo may ask for padding ("$<5>"); the terminals this program meets need none, and the
// display sends bytes as they stand.
std::string without_padding(const char* s) {
    std::string out;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end) {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

// A string capability, or nullptr when the terminal does not have it.
const char* capability(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
    return s;
}

std::string plain(const char* name) {
    const char* s = capability(name);
    return s ? without_padding(s) : std::string();
}

std::string with(const char* cap, long p1) {
    if (!cap) return {};
    const char* s = tiparm(cap, p1);
    return s ? without_padding(s) : std::string();
}

std::string with(const char* cap, long p1, long p2) {
    if (!cap) return {};
    const char* s = tiparm(cap, p1, p2);
    return s ? without_padding(s) : std::string();
}

// Terminals that take DECSCUSR even where their description does not say so.
bool xterm_like(const std::string& name) {
    static const char* const families[] = {"xterm", "rxvt",    "screen",    "tmux",  "vte",
                                           "gnome", "konsole", "alacritty", "kitty", "foot"};
    if (tigetflag("XT") > 0) return true;
    for (const char* f : families)
        if (name.compare(0, std::strlen(f), f) == 0) return true;
    return false;
}

void fill(TerminalCaps& caps) {
    caps.erase_in_color = tigetflag("bce") > 0;
    caps.colors = std::max(0, tigetnum("colors"));

    caps.sgr0 = plain("sgr0");
    caps.bold = plain("bold");
    caps.blink = plain("blink");
    caps.smacs = plain("smacs");
    caps.rmacs = plain("rmacs");
    caps.enacs = plain("enacs");
    caps.civis = plain("civis");
    caps.cnorm = plain("cnorm");
    caps.clear = plain("clear");
    caps.el = plain("el");
    caps.home = plain("home");
    caps.smam = plain("smam");
    caps.rmam = plain("rmam");
    caps.smkx = plain("smkx");
    caps.rmkx = plain("rmkx");
    caps.cuu1 = plain("cuu1");
    caps.cuf1 = plain("cuf1");
    caps.cub1 = plain("cub1");

    const char* setaf = capability("setaf");
    const char* setab = capability("setab");
    for (int i = 0; i < 16; ++i)
        if (i < caps.colors) caps.setaf[i] = with(setaf, i);
    for (int i = 0; i < 8; ++i)
        if (i < caps.colors) caps.setab[i] = with(setab, i);

    const char* cup = capability("cup");
    caps.cup.resize(screen_rows * screen_columns);
    for (int r = 1; r <= screen_rows; ++r)
        for (int c = 1; c <= screen_columns; ++c)
            caps.cup[(r - 1) * screen_columns + c - 1] = with(cup, r - 1, c - 1);

    const char* hpa = capability("hpa");
    const char* cuf = capability("cuf");
    const char* cub = capability("cub");
    const char* ech = capability("ech");
    const char* rep = capability("rep");
    // The repeat string must begin with the character itself and go on the same whatever the
    // character is; then what follows it repeats the last character, whichever bytes made it.
    bool rep_usable = false;
    if (rep) {
        const std::string a = with(rep, 'A', 5);
        const std::string b = with(rep, 'B', 5);
        rep_usable = a.size() > 1 && a[0] == 'A' && b[0] == 'B' && a.substr(1) == b.substr(1) &&
                     a.find('A', 1) == std::string::npos;
    }
    for (int n = 1; n <= screen_columns; ++n) {
        caps.hpa[n] = with(hpa, n - 1);
        caps.cuf[n] = with(cuf, n);
        caps.cub[n] = with(cub, n);
        caps.ech[n] = with(ech, n);
        if (rep_usable) caps.rep_after[n] = with(rep, 'A', n + 1).substr(1);
    }
    const char* vpa = capability("vpa");
    const char* cuu = capability("cuu");
    const char* cud = capability("cud");
    for (int n = 1; n <= screen_rows; ++n) {
        caps.vpa[n] = with(vpa, n - 1);
        caps.cuu[n] = with(cuu, n);
        caps.cud[n] = with(cud, n);
    }

    const char* csr = capability("csr");
    if (csr) {
        caps.csr.resize(512);
        for (int bottom = 1; bottom < 512; ++bottom) caps.csr[bottom] = with(csr, 0, bottom - 1);
    }
    caps.ind = plain("ind");
    const char* indn = capability("indn");
    for (int n = 1; n <= screen_rows; ++n) caps.indn[n] = with(indn, n);

    const char* ss = capability("Ss");
    if (ss) {
        for (int style = 0; style <= 6; ++style) caps.cursor_style[style] = with(ss, style);
        caps.cursor_style_reset = plain("Se");
        if (caps.cursor_style_reset.empty()) caps.cursor_style_reset = caps.cursor_style[0];
    } else if (xterm_like(caps.name)) {
        for (int style = 0; style <= 6; ++style)
            caps.cursor_style[style] = "\033[" + std::to_string(style) + " q";
        caps.cursor_style_reset = caps.cursor_style[0];
    }

    const std::string acsc = plain("acsc");
    for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
        const auto vt100 = static_cast<unsigned char>(acsc[i]);
        if (vt100 < 128) caps.acs[vt100] = acsc[i + 1];
    }
}

// Loads `name` into a terminal description of its own and leaves terminfo's current terminal
// as it was found.
bool load_into(TerminalCaps& caps, const std::string& name) {
    TERMINAL* previous = cur_term;
    int status = 0;
    if (setupterm(name.c_str(), -1, &status) != OK) {
        set_curterm(previous);
        return false;
    }
    TERMINAL* loaded = cur_term;
    const bool addressable = capability("cup") != nullptr;
    if (addressable) {
        caps.name = name;
        fill(caps);
    }
    set_curterm(previous);
    del_curterm(loaded);
    return addressable;
}

}  // namespace

TerminalCaps TerminalCaps::load(const std::string& term) {
    TerminalCaps caps;
    std::string name = term;
    if (name.empty()) {
        const char* env = std::getenv("TERM");
        name = env ? env : "";
    }
    if (!name.empty() && load_into(caps, name)) return caps;
    // Nearly every terminal in use speaks xterm's language; one that is not described, or that
    // cannot address its cursor, gets xterm's description rather than nothing.
    if (load_into(caps, "xterm")) return caps;
    return TerminalCaps{};
}

}  // namespace novex
