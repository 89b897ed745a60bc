// What a terminal can do, read once from terminfo, with every control string the display will
// ever send worked out in advance. Drawing then never touches terminfo again, so its global
// "current terminal" may belong to anyone else in the process.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace novex {

struct TerminalCaps {
    // The terminal type whose description was loaded; "vt100" for the built-in description.
    std::string name;
    // Set where the built-in conservative description is used (VT100 moves, ANSI colours, no
    // repeat, autowrap not trusted to be off): why, in words for the operator.
    std::string fallback_reason;
    // Set where the terminal is described but cannot address its cursor (TERM=dumb): the
    // program cannot draw on it at all.
    bool cannot_address = false;

    bool erase_in_color = false;  // erasing paints the current background
    // Of the xterm-like families, which read OSC strings (and skip those they do not know); the
    // Linux console and DEC's terminals may show them.
    bool reads_osc = false;
    int colors = 0;  // 0: a monochrome terminal (reverse, bold, underline, blink only)
    // Autowrap: whether it is on at all (am), whether a character in the last column leaves
    // the cursor there until the next character (xenl), and whether rmam below switches it off
    // for certain. Where it may still be on, a character written in the terminal's last column
    // leaves the cursor at a place not known.
    bool auto_margins = true;
    bool wrap_glitch = true;
    bool autowrap_off = false;

    std::string sgr0, bold, blink, rev, smul;
    std::string ich1;  // inserts one blank at the cursor, the rest of the row moved right
    std::string smacs, rmacs, enacs;  // line-drawing set on, off, enabled
    std::string civis, cnorm;
    std::string clear, el, el1, ed, home;  // el1: erases from the row's start to the cursor
    std::string smam, rmam, smkx, rmkx;
    std::string cuu1, cuf1, cub1;

    std::array<std::string, 16> setaf;  // by ANSI colour number; empty: no colour
    std::array<std::string, 8> setab;

    // Cursor address of every cell of the 25 x 80 screen: cup[(row - 1) * 80 + column - 1].
    std::vector<std::string> cup;
    // Indexed by column (1..80) or count (1..80); empty where the terminal lacks the string.
    std::array<std::string, screen_columns + 1> hpa, cuf, cub, ech;
    // rep_after[n]: repeats the character just written n more times. Only filled where the
    // terminal's repeat string is "the character, then a sequence that does not depend on it",
    // so that it also follows a character of several UTF-8 bytes.
    std::array<std::string, screen_columns + 1> rep_after;
    // The repeat string used after plain ASCII only: tmux 3.3 repeats nothing else, and a
    // description's name does not tell whether tmux stands behind it.
    bool rep_ascii_only = true;
    // Indexed by row (1..25) or count (1..25).
    std::array<std::string, screen_rows + 1> vpa, cuu, cud;
    // Scrolling: csr[bottom] makes rows 1..bottom the scrolling region (bottom up to 511);
    // ind scrolls the region up by one with the cursor on its last row, indn[n] by n.
    std::vector<std::string> csr;
    std::string ind;
    std::array<std::string, screen_rows + 1> indn;

    // DECSCUSR styles 0..6 (0 the terminal's default, 1/2 blinking/steady block, 3/4 underline,
    // 5/6 bar), in the terminal's own form (the Linux console's CSI ? n c sizes); all empty
    // when the terminal cannot change the cursor's shape.
    std::array<std::string, 7> cursor_style;
    // The shapes are DECSCUSR's, whose setting the terminal may report (DECRQSS).
    bool decscusr = false;
    // Back to a shape when the terminal did not report its own: a steady block where the
    // family takes DECSCUSR (its style 0 is a blinking block in xterm, rxvt-unicode and GNU
    // screen), else the description's Se, or the Linux console's own size.
    std::string cursor_style_reset;

    // The terminal's character for each VT100 line-drawing character ('q', 'x', 'l', ...);
    // 0 where it has none.
    std::array<char, 128> acs{};

    // Reads the description of `term` (empty: $TERM). A TERM unset, unknown or whose
    // description cannot be read (no database, no descriptor left) gets the built-in
    // description with `fallback_reason` set; one that cannot address the cursor comes back
    // with `cannot_address` and nothing else.
    static TerminalCaps load(const std::string& term);
    // What the terminal's answer to XTVERSION ("tmux 3.3a") says beyond the description, taken
    // into these capabilities: the named terminals' table.
    void take_version(std::string_view version);
};

}  // namespace novex
