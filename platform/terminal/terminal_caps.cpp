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

// The keypad is left in numeric mode. In application mode rxvt-unicode and the Linux console
// send the same SS3 form for a keypad key whatever Num Lock says, so Home would type 7; in
// numeric mode every terminal sends digits with Num Lock on and cursor keys with it off. The
// cursor-key half of smkx stays: the description's key strings are the ones it gives.
std::string without_keypad_mode(std::string smkx) {
    for (size_t at; (at = smkx.find("\033=")) != std::string::npos;) smkx.erase(at, 2);
    return smkx;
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

bool of_family(const std::string& name, const char* family) {
    return name.compare(0, std::strlen(family), family) == 0;
}

// How a family sets the cursor's shape, where its description does not say.
enum class Shapes {
    None,
    Decscusr,    // CSI n SP q, styles 0..6
    LinuxSizes,  // the Linux console's CSI ? n c: 0 its own, 2 underline, 6 full block
};

// What terminal families do beyond what their descriptions say, by the start of TERM.
struct Family {
    const char* prefix;
    Shapes shapes;
    bool decawm;  // honours DECAWM (CSI ? 7 l / h) for autowrap
};
constexpr Family families[] = {
    {"xterm", Shapes::Decscusr, true},   {"rxvt", Shapes::Decscusr, true},
    {"screen", Shapes::Decscusr, true},  {"tmux", Shapes::Decscusr, true},
    {"vte", Shapes::Decscusr, true},     {"gnome", Shapes::Decscusr, true},
    {"konsole", Shapes::Decscusr, true}, {"alacritty", Shapes::Decscusr, true},
    {"kitty", Shapes::Decscusr, true},   {"foot", Shapes::Decscusr, true},
    {"linux", Shapes::LinuxSizes, true}, {"putty", Shapes::None, true},
    {"vt1", Shapes::None, true},         {"vt2", Shapes::None, true},
    {"vt3", Shapes::None, true},         {"vt4", Shapes::None, true},
    {"vt5", Shapes::None, true},
};

const Family* family_of(const std::string& name) {
    for (const Family& f : families)
        if (of_family(name, f.prefix)) return &f;
    return nullptr;
}

// Terminals that take DECSCUSR even where their description does not say so.
bool xterm_like(const std::string& name) {
    if (tigetflag("XT") > 0) return true;
    const Family* f = family_of(name);
    return f && f->shapes == Shapes::Decscusr;
}

// Terminals that honour DECAWM whether or not their description has rmam: xterm and its likes,
// the multiplexers, the Linux console and DEC's own VT100 line.
bool honours_decawm(const std::string& name) {
    const Family* f = family_of(name);
    return f && f->decawm;
}

// Programs that run terminals inside their own and say so in the environment. Under another
// terminal's name, that terminal's description says more than they do; under their own, it is
// true of them.
struct Host {
    const char* variable;    // set, not empty, inside it
    const char* own_prefix;  // the start of its own terminal names
    bool repeats;            // honours the description's repeat string
    bool erases_in_color;    // erases in colour where the description says so
};
constexpr Host hosts[] = {
    // GNU screen has no repeat, and erases in colour only when told to (defbce), which it then
    // says by its own name.
    {"STY", "screen", false, false},
};

// Terminals known by the name they give in answer to XTVERSION, whatever TERM says, and what
// they do beyond their descriptions.
struct Named {
    const char* version_prefix;
    bool erases_in_color;
};
constexpr Named named_terminals[] = {
    // tmux erases in the current background though its descriptions lack bce.
    {"tmux ", true},
};

// The host the program runs in under a name not its own, or nullptr.
const Host* foreign_host(const std::string& name) {
    for (const Host& h : hosts) {
        const char* value = std::getenv(h.variable);
        if (value && *value && !of_family(name, h.own_prefix)) return &h;
    }
    return nullptr;
}

// Every string indexed by a number, worked out from the terminal's parameterised strings
// (nullptr: the terminal lacks it).
void fill_indexed(TerminalCaps& caps, const char* cup, const char* hpa, const char* vpa,
                  const char* cuf, const char* cub, const char* cuu, const char* cud,
                  const char* ech, const char* csr, const char* indn) {
    caps.cup.assign(screen_rows * screen_columns, std::string());
    if (cup)
        for (int r = 1; r <= screen_rows; ++r)
            for (int c = 1; c <= screen_columns; ++c)
                caps.cup[(r - 1) * screen_columns + c - 1] = with(cup, r - 1, c - 1);
    for (int n = 1; n <= screen_columns; ++n) {
        caps.hpa[n] = with(hpa, n - 1);
        caps.cuf[n] = with(cuf, n);
        caps.cub[n] = with(cub, n);
        caps.ech[n] = with(ech, n);
    }
    for (int n = 1; n <= screen_rows; ++n) {
        caps.vpa[n] = with(vpa, n - 1);
        caps.cuu[n] = with(cuu, n);
        caps.cud[n] = with(cud, n);
        caps.indn[n] = with(indn, n);
    }
    caps.csr.clear();
    if (csr) {
        caps.csr.resize(512);
        for (int bottom = 1; bottom < 512; ++bottom) caps.csr[bottom] = with(csr, 0, bottom - 1);
    }
}

// The control strings taken from the description as they stand, without parameters.
struct PlainString {
    std::string TerminalCaps::*member;
    const char* name;
};
const PlainString plain_strings[] = {
    {&TerminalCaps::sgr0, "sgr0"},   {&TerminalCaps::bold, "bold"},
    {&TerminalCaps::blink, "blink"}, {&TerminalCaps::rev, "rev"},
    {&TerminalCaps::smul, "smul"},   {&TerminalCaps::ich1, "ich1"},
    {&TerminalCaps::smacs, "smacs"}, {&TerminalCaps::rmacs, "rmacs"},
    {&TerminalCaps::enacs, "enacs"}, {&TerminalCaps::civis, "civis"},
    {&TerminalCaps::cnorm, "cnorm"}, {&TerminalCaps::clear, "clear"},
    {&TerminalCaps::el, "el"},       {&TerminalCaps::el1, "el1"},
    {&TerminalCaps::ed, "ed"},       {&TerminalCaps::home, "home"},
    {&TerminalCaps::smam, "smam"},   {&TerminalCaps::rmam, "rmam"},
    {&TerminalCaps::smkx, "smkx"},   {&TerminalCaps::rmkx, "rmkx"},
    {&TerminalCaps::cuu1, "cuu1"},   {&TerminalCaps::cuf1, "cuf1"},
    {&TerminalCaps::cub1, "cub1"},   {&TerminalCaps::ind, "ind"},
};

// The repeat string, kept only where it begins with the character itself and goes on the same
// whatever the character is: then what follows it repeats the last character, whichever bytes
// made it.
void fill_repeat(TerminalCaps& caps, const Host* host) {
    const char* rep = capability("rep");
    if (!rep || (host && !host->repeats)) return;
    const std::string a = with(rep, 'A', 5);
    const std::string b = with(rep, 'B', 5);
    const bool usable = a.size() > 1 && a[0] == 'A' && b[0] == 'B' && a.substr(1) == b.substr(1) &&
                        a.find('A', 1) == std::string::npos;
    if (!usable) return;
    for (int n = 1; n <= screen_columns; ++n) caps.rep_after[n] = with(rep, 'A', n + 1).substr(1);
}

// The Linux console's cursor sizes for the DECSCUSR styles: blocks full, underlines as its
// underline; it has no bar and its cursor always blinks.
void fill_linux_sizes(TerminalCaps& caps) {
    constexpr int sizes[] = {0, 6, 6, 2, 2, 0, 0};
    for (int style = 0; style <= 6; ++style)
        caps.cursor_style[style] = "\033[?" + std::to_string(sizes[style]) + "c";
    caps.cursor_style_reset = caps.cursor_style[0];
}

void fill_cursor_style(TerminalCaps& caps) {
    const Family* family = family_of(caps.name);
    if (family && family->shapes == Shapes::LinuxSizes) return fill_linux_sizes(caps);
    const bool xterm = xterm_like(caps.name);
    const char* ss = capability("Ss");
    if (ss) {
        for (int style = 0; style <= 6; ++style) caps.cursor_style[style] = with(ss, style);
        caps.cursor_style_reset = xterm ? caps.cursor_style[2] : plain("Se");
        if (caps.cursor_style_reset.empty()) caps.cursor_style_reset = caps.cursor_style[2];
    } else if (xterm) {
        for (int style = 0; style <= 6; ++style)
            caps.cursor_style[style] = "\033[" + std::to_string(style) + " q";
        caps.cursor_style_reset = caps.cursor_style[2];
    }
    caps.decscusr = caps.cursor_style[2] == "\033[2 q";
}

void fill(TerminalCaps& caps) {
    const Host* host = foreign_host(caps.name);
    caps.erase_in_color = tigetflag("bce") > 0 && (!host || host->erases_in_color);
    caps.colors = std::max(0, tigetnum("colors"));
    caps.auto_margins = tigetflag("am") > 0;
    caps.wrap_glitch = tigetflag("xenl") > 0;

    for (const PlainString& entry : plain_strings) caps.*entry.member = plain(entry.name);
    caps.smkx = without_keypad_mode(caps.smkx);
    if (caps.ich1.empty()) caps.ich1 = with(capability("ich"), 1);
    if (caps.rmam.empty() && honours_decawm(caps.name)) {
        caps.rmam = "\033[?7l";
        caps.smam = "\033[?7h";
    }
    caps.autowrap_off = !caps.auto_margins || !caps.rmam.empty();

    const char* setaf = capability("setaf");
    const char* setab = capability("setab");
    for (int i = 0; i < 16; ++i)
        if (i < caps.colors) caps.setaf[i] = with(setaf, i);
    for (int i = 0; i < 8; ++i)
        if (i < caps.colors) caps.setab[i] = with(setab, i);

    fill_repeat(caps, host);
    fill_indexed(caps, capability("cup"), capability("hpa"), capability("vpa"), capability("cuf"),
                 capability("cub"), capability("cuu"), capability("cud"), capability("ech"),
                 capability("csr"), capability("indn"));
    caps.reads_osc = xterm_like(caps.name);
    fill_cursor_style(caps);

    const std::string acsc = plain("acsc");
    for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
        const auto vt100 = static_cast<unsigned char>(acsc[i]);
        if (vt100 < 128) caps.acs[vt100] = acsc[i + 1];
    }
}

enum class Loaded { Yes, NotAddressable, Unknown };

// Loads `name` into a terminal description of its own and leaves terminfo's current terminal
// as it was found.
Loaded load_into(TerminalCaps& caps, const std::string& name) {
    TERMINAL* previous = cur_term;
    int status = 0;
    if (setupterm(name.c_str(), -1, &status) != OK) {
        set_curterm(previous);
        return Loaded::Unknown;
    }
    TERMINAL* loaded = cur_term;
    const bool addressable = capability("cup") != nullptr;
    if (addressable) {
        caps.name = name;
        fill(caps);
    }
    set_curterm(previous);
    del_curterm(loaded);
    return addressable ? Loaded::Yes : Loaded::NotAddressable;
}

// What nearly every terminal in use understands: the VT100's moves, scrolling region and line
// drawing, ANSI's eight colours and insert character, and the cursor shown and hidden as on a
// VT220; the erase to the row's start. No repeat, no
// erase of n characters, no background-colour erase; autowrap switched off but not trusted to
// be, and the bottom-right cell taken to scroll the screen when written.
TerminalCaps built_in(const std::string& reason) {
    TerminalCaps caps;
    caps.name = "vt100";
    caps.fallback_reason = reason;
    caps.colors = 8;
    caps.auto_margins = true;
    caps.wrap_glitch = false;
    caps.autowrap_off = false;
    caps.sgr0 = "\033[m";
    caps.bold = "\033[1m";
    caps.blink = "\033[5m";
    caps.rev = "\033[7m";
    caps.smul = "\033[4m";
    caps.smacs = "\033(0";
    caps.rmacs = "\033(B";
    caps.civis = "\033[?25l";
    caps.cnorm = "\033[?25h";
    caps.clear = "\033[H\033[J";
    caps.el = "\033[K";
    caps.el1 = "\033[1K";
    caps.ed = "\033[J";
    caps.home = "\033[H";
    caps.rmam = "\033[?7l";
    caps.smam = "\033[?7h";
    caps.smkx = "\033[?1h";
    caps.rmkx = "\033[?1l\033>";
    caps.cuu1 = "\033[A";
    caps.cuf1 = "\033[C";
    caps.cub1 = "\b";
    caps.ind = "\n";
    caps.ich1 = "\033[@";  // ANSI's insert character, for the bottom-right cell
    const auto csi = [](int n, char final) { return "\033[" + std::to_string(n) + final; };
    for (int i = 0; i < 8; ++i) {
        caps.setaf[i] = csi(30 + i, 'm');
        caps.setab[i] = csi(40 + i, 'm');
    }
    caps.cup.resize(screen_rows * screen_columns);
    for (int r = 1; r <= screen_rows; ++r)
        for (int c = 1; c <= screen_columns; ++c)
            caps.cup[(r - 1) * screen_columns + c - 1] =
                "\033[" + std::to_string(r) + ";" + std::to_string(c) + "H";
    for (int n = 1; n <= screen_columns; ++n) {
        caps.cuf[n] = csi(n, 'C');
        caps.cub[n] = csi(n, 'D');
    }
    for (int n = 1; n <= screen_rows; ++n) {
        caps.cuu[n] = csi(n, 'A');
        caps.cud[n] = csi(n, 'B');
    }
    caps.csr.resize(512);
    for (int bottom = 1; bottom < 512; ++bottom)
        caps.csr[bottom] = "\033[1;" + std::to_string(bottom) + "r";
    static const char acsc[] = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    for (size_t i = 0; i + 1 < sizeof acsc - 1; i += 2)
        caps.acs[static_cast<unsigned char>(acsc[i])] = acsc[i + 1];
    return caps;
}

}  // namespace

void TerminalCaps::take_version(std::string_view version) {
    for (const Named& n : named_terminals) {
        if (!version.starts_with(n.version_prefix)) continue;
        if (n.erases_in_color && colors >= 8) erase_in_color = true;
    }
}

TerminalCaps TerminalCaps::load(const std::string& term) {
    std::string name = term;
    if (name.empty()) {
        const char* env = std::getenv("TERM");
        name = env ? env : "";
    }
    if (name.empty()) return built_in("TERM is not set");
    TerminalCaps caps;
    switch (load_into(caps, name)) {
        case Loaded::Yes:
            return caps;
        case Loaded::NotAddressable: {
            TerminalCaps refused;
            refused.name = name;
            refused.cannot_address = true;
            return refused;
        }
        case Loaded::Unknown:
            break;
    }
    return built_in("no description of TERM=" + name + " could be read");
}

}  // namespace novex
