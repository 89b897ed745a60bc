// The fewest bytes a terminal needs to turn one screen into another, worked out from the two
// screens and the terminal's own description (terminfo), as the yardstick for what the display
// sends.
//
// The model. A terminal changes its cells by these operations only, each costing the bytes of
// its terminfo string: writing a character (its UTF-8 bytes; the cursor moves on), repeating
// the character just written n times (rep, for plain ASCII characters only: tmux 3.3 repeats
// nothing else), erasing n characters (ech), to the end of the row
// (el) or from its start to the cursor (el1) in the current colours where the terminal erases in
// colour (bce), or to black where its erase is known to leave black (no colours, or a default
// background reported to be colour 0; elsewhere an erase leaves colours not known, which count as
// not yet right), clearing the screen (clear), scrolling rows 1 to 24 (csr, the move to row 24, ind
// or indn, csr back), setting the colours (one SGR sequence carrying every parameter that changes;
// switching blink or bold off needs sgr0 first, as terminfo has no string for either), moving the
// cursor (cup, home, hpa, vpa, cuf/cuf1, cub/cub1, cud/cud1, cuu/cuu1, cr, and combinations of one
// vertical and one horizontal move) and showing, hiding and shaping the cursor (cnorm, civis,
// DECSCUSR).
//
// The bound is the minimum over three starts: the screen as the terminal shows it, the screen
// cleared in any one colour of the new screen's blanks, and rows 1 to 24 scrolled up by 1 to 23
// rows. From that start:
//   - cells and moves: an exact minimum, by dynamic programming over the cells in reading
//     order (row by row, left to right, the order in which forward moves and carriage returns
//     make a terminal cheapest to address), of writing, repeating and erasing so that every
//     cell that differs gets its new character and colour, each cell set once, with the cursor
//     moved between them by the cheapest move or by writing the cells in between again;
//   - colours: every colour the changed cells need must be set at least once, unless the
//     terminal is in it already; each costs at least its cheapest SGR from another needed
//     colour or from the colours the terminal is in (the colours of cells written again only
//     to move the cursor are not counted);
//   - the cursor: the move to where the new screen has it, and its visibility and shape where
//     they change.
// Two assumptions make it a bound for displays that draw cell by cell, as this program's does,
// rather than for every conceivable output: moves are counted for a walk in reading order, and
// no cell is written twice (no painting over a run and then writing into it). Colours are
// counted in any order, so a screen whose colours alternate along its rows stays above the
// bound even when drawn as well as reading order allows.
// It leaves out what a display needs besides the screen (its modes at start, the keyboard's
// queries). Where the screen shown before is unknown (a terminal just taken over), every cell
// counts as changed, the cursor's first move is free and the first colour costs a full setting.
//
// The colours a terminal is in cannot be seen on its screen, so a step's bound is worked out
// for every colour it might start in; a run of steps carries the colours from one to the next
// (a step may end in any colour it needed, or in that of a cell left of the cursor it may have
// written again on the way there) and takes the least total, each step's share of it reported
// as that step's bound.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace novex::bench {

class BoundModel;

// A terminal's control strings as the bound counts them: read by the bench itself from the
// terminal's terminfo entry through ncurses (tigetstr, tiparm), padding left out, each
// parameterised string worked out for every argument the 80 x 25 screen can need. Empty where
// the entry lacks the string.
struct BoundCaps {
    std::string name;             // the entry read
    bool erase_in_color = false;  // bce
    int colors = 0;               // 0 where the entry has none
    std::string bold, blink, rev, smul;
    std::string civis, cnorm, clear, el, el1, home, cuu1, cuf1, cub1, ind;
    std::array<std::string, 16> setaf;  // by ANSI colour number
    std::array<std::string, 8> setab;
    std::vector<std::string> cup;  // cup[(row - 1) * 80 + column - 1]
    // By column (1..80) or count (1..80).
    std::array<std::string, screen_columns + 1> hpa, cuf, cub, ech;
    // rep_after[n]: the bytes of rep after the character, repeating it n more times; only
    // where they do not depend on the character.
    std::array<std::string, screen_columns + 1> rep_after;
    // By row (1..25) or count (1..25).
    std::array<std::string, screen_rows + 1> vpa, cuu, cud, indn;
    std::vector<std::string> csr;  // csr[bottom]: rows 1..bottom scroll (bottom up to 511)
    std::array<std::string, 7> cursor_style;  // Ss with styles 0..6 (DECSCUSR)
};

// A terminal as the bound sees it.
struct BoundTerminal {
    BoundCaps caps;
    std::string cr, cud1;
    // The TERM has no entry: vt100's is read instead, so that the bound can still be worked out
    // (the bench reports no bound for such a terminal).
    bool stand_in = false;
    bool utf8 = true;
    // The terminal's erase leaves black: it has no colours, or says its default background is
    // its colour 0. Blanks on black then need no colour.
    bool default_black = false;
    int rows = screen_rows;
    std::shared_ptr<const BoundModel> model;  // every cost worked out in advance

    static BoundTerminal load(const std::string& term, bool utf8, int rows = screen_rows);
};
std::shared_ptr<const BoundModel> work_out_model(const BoundTerminal& t);

// A screen as the terminal can show it, each cell in one form for all that look alike, for the
// bound to work on: on a terminal whose erase leaves black, a blank on black is the blank of
// attribute 7; on one without colours, the attribute byte stands for what it shows (background
// 7: reverse video, foreground 1: underline, 8: bold, bit 7: blink): a coloured background is
// reverse video, a bright foreground bold, coloured text on a coloured background underlined
// (not lines and blocks), blinking as it is; a blank shows reverse video only, and takes the
// boldness of the characters next to it in the same video, where it cannot be seen anyway.
ScreenState shown_form(const BoundTerminal& t, const ScreenState& screen);

struct StepBound {
    int changed_cells = 0;
    // One way per start (as shown, cleared, scrolled).
    struct Way {
        // bytes[p + 1]: the bound when the terminal is in the colours p (an attribute byte) at
        // the start; bytes[0]: in colours not known.
        std::array<int, 257> bytes{};
        // The colours the terminal may be in at the end, and whether they may also be those it
        // started in (when this way sets no colours).
        std::vector<int> end_colours;
        bool keeps_colours = false;
    };
    std::vector<Way> ways;
};

// `before`: the screen the terminal shows, cursor included (nullopt: not known, and then
// neither are its colours). `after`: the screen to be shown.
StepBound step_bound(const BoundTerminal& t, const std::optional<ScreenState>& before,
                     const ScreenState& after);

// Each step's share of the least total of a run of steps, beginning in colours not known.
std::vector<int> chain_bounds(const std::vector<StepBound>& steps);

// One step on its own, the terminal in the colours `colours` at the start (nullopt: whichever
// suit the step best).
struct Bound {
    int changed_cells = 0;
    int bytes = 0;
};
Bound lower_bound(const BoundTerminal& t, const std::optional<ScreenState>& before,
                  const ScreenState& after, std::optional<uint8_t> colours = std::nullopt);

}  // namespace novex::bench
