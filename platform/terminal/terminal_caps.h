// What a terminal can do, read once from terminfo: its plain control strings, its parameterised
// ones kept to be worked out when first needed, and its key strings. Drawing never reads the
// database again nor needs terminfo's global "current terminal", which may belong to anyone else
// in the process: a parameterised string is worked out by tiparm from the copy kept here.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/terminal/key_decoder.h"

namespace novex {

// A family of control strings indexed by a number (a cell, a column, a count), each worked out
// from one parameterised string the first time it is asked for and kept: the start-up does not
// pay for the thousands the screen never needs. Not for use from two threads at once.
class IndexedStrings {
  public:
    // Works out the string for index `n` from the terminal's parameterised string.
    using Maker = std::string (*)(const std::string& format, int n);

    IndexedStrings() = default;
    // Indexes `first` to `size` - 1 have strings; below `first` they are empty. An empty
    // `format`: the terminal lacks the string, every index is empty and size() is 0.
    IndexedStrings(std::string format, int first, int size, Maker make);

    // The string for `n`; empty where the terminal lacks it or `n` is out of range. The
    // reference stays valid as long as this object.
    const std::string& operator[](int n) const;
    int size() const { return size_; }
    bool empty() const { return size_ == 0; }

  private:
    struct Made {
        bool known = false;
        std::string text;
    };
    std::string format_;
    int first_ = 0;
    int size_ = 0;
    Maker make_ = nullptr;
    mutable std::vector<Made> made_;  // sized at the first look-up
    std::string none_;
};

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

    // By ANSI colour number: foregrounds 0..15, backgrounds 0..7, as far as the terminal has
    // colours; empty: no colour.
    IndexedStrings setaf, setab;

    // Cursor address of every cell of the 25 x 80 screen: cup[(row - 1) * 80 + column - 1].
    IndexedStrings cup;
    // Indexed by column (1..80) or count (1..80); empty where the terminal lacks the string.
    IndexedStrings hpa, cuf, cub, ech;
    // rep_after[n]: repeats the character just written n more times (1..80). Only there where
    // the terminal's repeat string is "the character, then a sequence that does not depend on
    // it", so that it also follows a character of several UTF-8 bytes.
    IndexedStrings rep_after;
    // The repeat string used after plain ASCII only: tmux 3.3 repeats nothing else, and a
    // description's name does not tell whether tmux stands behind it.
    bool rep_ascii_only = true;
    // Indexed by row (1..25) or count (1..25).
    IndexedStrings vpa, cuu, cud;
    // Scrolling: csr[bottom] makes rows 1..bottom the scrolling region (bottom up to 511, size()
    // 512; empty() where the terminal cannot); ind scrolls the region up by one with the cursor
    // on its last row, indn[n] by n.
    IndexedStrings csr;
    std::string ind;
    IndexedStrings indn;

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

    // The strings the terminal's keys send, as the key decoder's table (terminfo_keys.h); empty
    // for the built-in description.
    std::vector<KeyString> keys;

    // Reads the description of `term` (empty: $TERM), once for the display and the keys alike.
    // A TERM unset, unknown or whose description cannot be read (no database, no descriptor
    // left) gets the built-in description with `fallback_reason` set; one that cannot address
    // the cursor comes back with `cannot_address` and nothing else.
    static TerminalCaps load(const std::string& term);
    // What the terminal's answer to XTVERSION ("tmux 3.3a") says beyond the description, taken
    // into these capabilities: the named terminals' table.
    void take_version(std::string_view version);
};

}  // namespace novex
