#include "platform/terminal/terminal_caps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

#include "platform/terminal/terminfo_keys.h"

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

// The form nearly every description writes its parameterised strings in: text, "%%", one "%i"
// (both parameters counted from one) and "%p1%d" or "%p2%d". Worked out here as tiparm works it
// out, without tiparm's analysis of the whole string on every call; false for any other form
// (tiparm counts a second "%i" as none).
bool plain_form(const char* format, long p1, long p2, std::string& out) {
    long param[2] = {p1, p2};
    bool counted_from_one = false;
    out.clear();
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
        } else if (p[1] == '%') {
            out += '%';
            p += 1;
        } else if (p[1] == 'i' && !counted_from_one) {
            counted_from_one = true;
            ++param[0];
            ++param[1];
            p += 1;
        } else if (p[1] == 'p' && (p[2] == '1' || p[2] == '2') && p[3] == '%' && p[4] == 'd') {
            out += std::to_string(param[p[2] - '1']);
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

std::string with(const char* cap, long p1, long p2 = 0) {
    if (!cap) return {};
    std::string plain;
    if (plain_form(cap, p1, p2, plain)) return without_padding(plain.c_str());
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

// How the strings of each indexed family are worked out from the terminal's parameterised string.
std::string one_based(const std::string& format, int n) {
    return with(format.c_str(), n - 1);
}
std::string count(const std::string& format, int n) {
    return with(format.c_str(), n);
}
std::string cell_address(const std::string& format, int cell) {
    return with(format.c_str(), cell / screen_columns, cell % screen_columns);
}
std::string region_to(const std::string& format, int bottom) {
    return with(format.c_str(), 0, bottom - 1);
}
// The character 'A' written n + 1 times, less the 'A' itself (fill_repeat makes sure the rest
// does not depend on the character).
std::string repeat_after(const std::string& format, int n) {
    return with(format.c_str(), 'A', n + 1).substr(1);
}

// The terminal's parameterised string `name` as a family of strings; an empty family where it
// lacks the string.
IndexedStrings indexed(const char* name, int first, int size, IndexedStrings::Maker make) {
    const char* format = capability(name);
    return format ? IndexedStrings(format, first, size, make) : IndexedStrings();
}

// Every string indexed by a number, kept to be worked out when first needed.
void fill_indexed(TerminalCaps& caps) {
    caps.cup = indexed("cup", 0, screen_rows * screen_columns, cell_address);
    caps.hpa = indexed("hpa", 1, screen_columns + 1, one_based);
    caps.cuf = indexed("cuf", 1, screen_columns + 1, count);
    caps.cub = indexed("cub", 1, screen_columns + 1, count);
    caps.ech = indexed("ech", 1, screen_columns + 1, count);
    caps.vpa = indexed("vpa", 1, screen_rows + 1, one_based);
    caps.cuu = indexed("cuu", 1, screen_rows + 1, count);
    caps.cud = indexed("cud", 1, screen_rows + 1, count);
    caps.indn = indexed("indn", 1, screen_rows + 1, count);
    caps.csr = indexed("csr", 1, 512, region_to);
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
    if (usable) caps.rep_after = IndexedStrings(rep, 1, screen_columns + 1, repeat_after);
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

    caps.setaf = indexed("setaf", 0, std::min(caps.colors, 16), count);
    caps.setab = indexed("setab", 0, std::min(caps.colors, 8), count);

    fill_repeat(caps, host);
    fill_indexed(caps);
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
        caps.keys = terminfo_key_strings();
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
    // ANSI's colours and the VT100's parameterised strings as terminfo writes them.
    caps.setaf = IndexedStrings("\033[3%p1%dm", 0, 8, count);
    caps.setab = IndexedStrings("\033[4%p1%dm", 0, 8, count);
    caps.cup = IndexedStrings("\033[%i%p1%d;%p2%dH", 0, screen_rows * screen_columns, cell_address);
    caps.cuf = IndexedStrings("\033[%p1%dC", 1, screen_columns + 1, count);
    caps.cub = IndexedStrings("\033[%p1%dD", 1, screen_columns + 1, count);
    caps.cuu = IndexedStrings("\033[%p1%dA", 1, screen_rows + 1, count);
    caps.cud = IndexedStrings("\033[%p1%dB", 1, screen_rows + 1, count);
    caps.csr = IndexedStrings("\033[%i%p1%d;%p2%dr", 1, 512, region_to);
    static const char acsc[] = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    for (size_t i = 0; i + 1 < sizeof acsc - 1; i += 2)
        caps.acs[static_cast<unsigned char>(acsc[i])] = acsc[i + 1];
    return caps;
}

}  // namespace

IndexedStrings::IndexedStrings(std::string format, int first, int size, Maker make)
    : format_(std::move(format)), first_(first), size_(format_.empty() ? 0 : size), make_(make) {}

const std::string& IndexedStrings::operator[](int n) const {
    if (n < first_ || n >= size_) return none_;
    if (made_.empty()) made_.resize(static_cast<size_t>(size_));
    Made& made = made_[static_cast<size_t>(n)];
    if (!made.known) {
        made.text = make_(format_, n);
        made.known = true;
    }
    return made.text;
}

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
