// What a terminal can do, read once from terminfo, with every control string the display will
// ever send worked out in advance. Drawing then never touches terminfo again, so its global
// "current terminal" may belong to anyone else in the process.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace novex {

struct TerminalCaps {
    // The terminal type whose description was loaded: the one asked for, or "xterm" when that
    // one is unknown or cannot address the cursor. Empty when not even that could be loaded.
    std::string name;
    bool erase_in_color = false;  // erasing paints the current background
    int colors = 0;

    std::string sgr0, bold, blink;
    std::string smacs, rmacs, enacs;  // line-drawing set on, off, enabled
    std::string civis, cnorm;
    std::string clear, el, home;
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
    // Indexed by row (1..25) or count (1..25).
    std::array<std::string, screen_rows + 1> vpa, cuu, cud;
    // Scrolling: csr[bottom] makes rows 1..bottom the scrolling region (bottom up to 511);
    // ind scrolls the region up by one with the cursor on its last row, indn[n] by n.
    std::vector<std::string> csr;
    std::string ind;
    std::array<std::string, screen_rows + 1> indn;

    // DECSCUSR styles 0..6 (0 the terminal's default, 1/2 blinking/steady block, 3/4 underline,
    // 5/6 bar); all empty when the terminal cannot change the cursor's shape.
    std::array<std::string, 7> cursor_style;
    std::string cursor_style_reset;  // back to the terminal's default shape

    // The terminal's character for each VT100 line-drawing character ('q', 'x', 'l', ...);
    // 0 where it has none.
    std::array<char, 128> acs{};

    // Reads the description of `term` (empty: $TERM).
    static TerminalCaps load(const std::string& term);
};

}  // namespace novex
