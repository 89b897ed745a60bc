// What to send to draw the console's screen model on a terminal: worked out from the
// terminal's description, what it shows (a shadow of its cells, the cursor's place and the
// colours it is in, as far as they are known) and the model. It sends nothing itself, so each
// rule can be tested by the bytes it gives.
//
// The painter keeps a shadow of what the terminal shows and sends, at each paint(), only the
// cells that differ, choosing for each stretch whatever costs the fewest bytes: a cursor move or
// rewriting the few cells in between, erasing a run of blanks (forward, to the row's end, or
// back to its start), repeating a character, a colour change only where it changes.
//
// The screen is drawn at the top left. A terminal of 80 x 24 is enough (row 25 is then not
// shown); a smaller one shows a plain notice asking for more until resized() is told a size that
// fits, and then everything is drawn again from the last model.
//
// Colours are the adapter's: attribute bit 7 blinks (SGR 5), bits 6-4 are the background, bits
// 3-0 the foreground; foregrounds 8-15 are the terminal's bright colours where it has 16 or more,
// bold otherwise; background 0 is sent as black, left to the terminal's default only where that
// cannot differ (a monochrome terminal, or one that reported its default background to be its
// colour 0). A monochrome terminal shows a coloured background in reverse video, a bright
// foreground in bold and coloured text on a coloured background underlined, and its blanks are
// erased, never painted.
//
// Autowrap is switched off (terminfo rmam, or DECAWM where the family honours it). Where it
// may still be on, the cursor is taken as lost after a character in the last column, and the
// bottom-right cell is written by an insert, never in a way that scrolls. The repeat string is
// used for plain ASCII only, and only once the terminal has shown that it honours it (the
// probe of startup_query()): some terminals that borrow another's name ignore it.
// Characters are code page 437: as UTF-8 on a UTF-8 terminal, otherwise line drawing through
// the terminal's line-drawing set and everything else as the nearest ASCII character.
//
// The cursor stands at the model's cursor (column 81, a pending wrap, shows in column 80).
// Its shape: a block of scan lines from the top half down is a steady block, a cursor of the
// bottom three scan lines or fewer a steady underline. The insert shape of line input is drawn
// as its own scan lines would be (lines 4-7: a steady block); where that would look like the
// normal cursor (a block), it is an underline instead, so insert and overwrite can always be
// told apart by their shape.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/machine.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_caps.h"

namespace novex {

class ScreenPainter {
  public:
    // A size of 0 (unknown) counts as 80 x 25.
    ScreenPainter(TerminalCaps caps, bool utf8, int rows, int columns);

    // The modes to send before the first paint: a known character set, autowrap off, the
    // cursor keys in the description's mode (the keypad stays numeric).
    std::string start();
    // What turns the terminal's screen into `model`, or the notice while the terminal is too
    // small (once).
    std::string paint(const ScreenState& model);
    // Takes a new size of the terminal (0: unchanged), which still shows what was painted, in
    // the modes the painter left; the next paint draws everything.
    void resized(int rows, int columns);
    // Forgets what the terminal shows: after another program used it, it may show anything, in
    // any colours and cursor shape. The next paint draws everything and sets every mode again.
    void forget_terminal(int rows, int columns);
    // The cursor to the model's cursor and restore_sequence(); then, where the cursor is not at
    // the start of a row, a line end; then the rest of the screen erased in the terminal's own
    // colours. The painter then knows nothing.
    std::string leave(const std::optional<ScreenState>& last);
    // Default colours, cursor visible in the colour and shape it had at start (where the
    // terminal reported its shape; else steady, as no blinking is ever forced on), autowrap
    // on, keypad off.
    std::string restore_sequence() const;

    // The terminal answered that its default background is its colour 0 (true), or did not
    // answer (false): with the answer, erasing without background-colour erase still leaves
    // exactly the model's black.
    void set_default_background_black(bool black);
    // What to ask the terminal before the first paint, which draws over whatever it leaves: its
    // name and version (XTVERSION), its default background (where erasing cannot paint in
    // colour or the cursor's colour is chosen) and colour 0, its cursor colour, its cursor's
    // shape (DECRQSS, where shapes are DECSCUSR's) and, where the description has a repeat,
    // whether it honours it: a blank at the top left repeated twice, then the cursor's place
    // asked for.
    std::string startup_query() const;
    // The answers, all of them so far (it may be called again as more come): the colours as
    // set_default_background_black() takes them, the repeat honoured where the cursor was
    // reported in column 4 of row 1, a cursor colour (OSC 12) that is dark or not told set to
    // one seen on black and on the terminal's background from the next paint until the
    // terminal is given back (OSC 112), the cursor's shape to give back, what the terminal's
    // version says (TerminalCaps::take_version).
    void take_replies(const TerminalReplies& replies);
    void set_repeat_honoured(bool honoured) { repeat_honoured_ = honoured; }

    bool utf8() const { return utf8_; }
    const TerminalCaps& caps() const { return caps_; }
    // The terminal is too small for the screen: the notice stands in its place.
    bool too_small() const { return rows_ < text_window_rows || columns_ < screen_columns; }

  private:
    // What the terminal is known to be in; 0 or -1 where it is not known.
    struct TermState {
        int row = 0;
        int column = 0;
        int attr = -1;
        bool acs = false;
    };
    struct Shadow {
        std::array<Cell, screen_columns * screen_rows> cells{};
        std::array<bool, screen_columns * screen_rows> known{};
    };

    // The text window must fit; the bottom row may be left out (too_small()).
    int visible_rows() const { return rows_ < screen_rows ? rows_ : screen_rows; }
    // Erases that reach past the 80 x 25 screen are used only where they leave the rest of a
    // larger terminal black.
    bool spill_ok(int attr) const;

    bool mono() const { return caps_.colors < 8; }
    bool default_black() const;
    // Whether erasing a blank of `attr` (in the form appearance() gives) leaves it exactly.
    bool erases_exactly(int attr) const;
    // Autowrap may be on, and a character in the bottom-right cell scrolls at once.
    bool bottom_right_scrolls() const;
    ScreenState appearance(const ScreenState& screen) const;
    bool looks_alike(const Cell& a, const Cell& b) const;
    std::string draw(const ScreenState& s);
    int scrolled_lines(const ScreenState& s) const;
    int clear_fill(const ScreenState& s) const;
    bool changed_both_sides_of_cursor(const ScreenState& s) const;
    // Bytes to send and what the terminal is in once it has them.
    struct Sent {
        TermState term;
        std::string out;
    };
    // One way of drawing towards the model: the bytes so far, where they leave the terminal and
    // what it then shows.
    struct Pass : Sent {
        const ScreenState& model;
        Shadow shadow;
        // The most bytes the way may have and still be taken: past them it is given up, and
        // what it holds is of no use.
        size_t most = std::string::npos;
        bool given_up = false;
    };
    // One way of drawing a run of equal cells: the bytes, where they leave the terminal, and
    // what they cost (the move an erase leaves to be made included).
    struct Run : Sent {
        size_t cost;
    };
    void scroll(Pass& p, int lines) const;
    // `cursor_row_last`: the cells left of a visible cursor are drawn last (else in reading
    // order).
    void draw_cells(Pass& p, bool cursor_row_last = true) const;
    bool differs(const Pass& p, int row, int column) const;
    void draw_row(Pass& p, int row, int from, int to) const;
    Run run_as_it_comes(const Pass& p, int row, int first, int last) const;
    std::optional<Run> run_erased(const Run& lead, const Cell& blank, int row, int first, int last,
                                  bool later) const;
    std::optional<Run> run_repeated(const Run& lead, const Cell& ch, int first, int last) const;
    std::optional<Run> run_erased_back(const Pass& p, const Cell& blank, int row, int first,
                                       int last, bool later) const;
    void bottom_right(Pass& p, int row) const;
    void reach(Sent& w, const ScreenState& s, int row, int column, int next_attr) const;
    std::optional<Sent> rewritten(const TermState& t, const ScreenState& s, int row, int column,
                                  int next_attr, const std::string& by_move) const;
    // reach() from the cursor the terminal is known to have, nothing to be written there next.
    std::string reach_from_here(const ScreenState& s, int row, int column);
    const std::string& move(const TermState& t, int row, int column) const;
    std::string shortest_move(const TermState& t, int row, int column) const;
    std::string horizontal(int row, int from, int column) const;
    std::string vertical(int from, int row) const;
    void pen(Sent& w, int attr) const;
    void colour_pen(Sent& w, int attr) const;
    void mono_pen(Sent& w, int attr) const;
    void reset_pen(TermState& t, std::vector<std::string>& seq) const;
    void glyph(Sent& w, uint8_t ch) const;
    // The glyph of code page 437 `ch` is one printable ASCII character.
    bool plain_ascii(uint8_t ch) const;
    void cell(Sent& w, const Cell& c) const {
        pen(w, c.attr);
        glyph(w, c.ch);
    }
    std::string notice();
    std::string cursor(const ScreenState& s);
    int cursor_style(const ScreenState& s) const;
    int rows_;
    int columns_;
    TerminalCaps caps_;
    bool utf8_ = true;
    std::array<std::string, 256> glyphs_;
    std::array<bool, 256> glyph_acs_{};

    bool reported_black_ = false;
    bool repeat_honoured_ = false;
    bool asks_cursor_colour() const;
    // The OSC 12 that makes the cursor visible while the program runs, where it needs one, and
    // the one the terminal has now.
    std::optional<std::string> cursor_colour_, sent_colour_;
    // The cursor's style as the terminal reported it at start (DECSCUSR), given back at the end.
    std::optional<int> found_style_;
    bool full_redraw_ = true;  // the next draw clears and draws everything
    bool notice_up_ = false;
    int notice_rows_ = 0;
    TermState term_;
    Shadow shadow_;
    // The moves worked out so far, by the places from and to (move()), and the changes of
    // colours, by the colours and character set before and the colours after (pen()).
    mutable std::unordered_map<uint64_t, std::string> moves_;
    struct PenChange {
        std::string bytes;
        bool acs;  // the line-drawing set is on after them
    };
    mutable std::unordered_map<uint32_t, PenChange> pens_;
    std::optional<bool> shown_visible_;
    int shown_style_ = -1;
};

}  // namespace novex
