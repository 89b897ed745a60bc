#include "platform/terminal/screen_painter.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/text_encoding.h"

namespace novex {

namespace {

// Code page 437 characters drawn with the VT100 line-drawing set, and the VT100 character
// (first choice, then second) for each. Double lines become single ones: the set has no others.
struct AcsEntry {
    uint8_t code;
    char first;
    char second;
};
constexpr AcsEntry acs_table[] = {
    {196, 'q', 0}, {205, 'q', 0}, {179, 'x', 0}, {186, 'x', 0}, {218, 'l', 0},   {201, 'l', 0},
    {213, 'l', 0}, {214, 'l', 0}, {191, 'k', 0}, {187, 'k', 0}, {184, 'k', 0},   {183, 'k', 0},
    {192, 'm', 0}, {200, 'm', 0}, {212, 'm', 0}, {211, 'm', 0}, {217, 'j', 0},   {188, 'j', 0},
    {190, 'j', 0}, {189, 'j', 0}, {195, 't', 0}, {204, 't', 0}, {198, 't', 0},   {199, 't', 0},
    {180, 'u', 0}, {185, 'u', 0}, {181, 'u', 0}, {182, 'u', 0}, {194, 'w', 0},   {203, 'w', 0},
    {209, 'w', 0}, {210, 'w', 0}, {193, 'v', 0}, {202, 'v', 0}, {207, 'v', 0},   {208, 'v', 0},
    {197, 'n', 0}, {206, 'n', 0}, {215, 'n', 0}, {216, 'n', 0}, {176, 'h', 'a'}, {177, 'a', 0},
    {178, 'a', 0}, {219, '0', 0}, {248, 'f', 0}, {241, 'g', 0}, {250, '~', 0},   {249, '~', 0},
    {7, '~', 0},   {243, 'y', 0}, {242, 'z', 0}, {227, '{', 0}, {156, '}', 0},   {4, '`', 0},
    {26, '+', 0},  {27, ',', 0},  {24, '-', 0},  {25, '.', 0},
};

// Splits a control string into its escape sequences and single characters.
std::vector<std::string> sequences(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        size_t j = i + 1;
        if (s[i] == '\033' && j < s.size()) {
            if (s[j] == '[') {
                ++j;
                while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7E)) ++j;
                if (j < s.size()) ++j;
            } else {
                while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x2F) ++j;
                if (j < s.size()) ++j;
            }
        }
        out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// The parameters of a select-graphic-rendition sequence ("\033[...m"), or nullopt.
std::optional<std::string> sgr_parameters(const std::string& seq) {
    if (seq.size() < 3 || seq[0] != '\033' || seq[1] != '[' || seq.back() != 'm')
        return std::nullopt;
    const std::string p = seq.substr(2, seq.size() - 3);
    if (p.find_first_not_of("0123456789;:") != std::string::npos) return std::nullopt;
    return p.empty() ? std::string("0") : p;
}

// Appends the sequences, consecutive SGR sequences joined into one.
void append_merged(std::string& out, const std::vector<std::string>& seq) {
    std::string params;
    const auto flush = [&] {
        if (!params.empty()) out += "\033[" + params + "m";
        params.clear();
    };
    for (const std::string& s : seq) {
        if (auto p = sgr_parameters(s)) {
            if (!params.empty()) params += ';';
            params += *p;
        } else {
            flush();
            out += s;
        }
    }
    flush();
}

void append_all(std::vector<std::string>& seq, const std::string& s) {
    for (auto& part : sequences(s)) seq.push_back(std::move(part));
}

// The shortest of the candidates (ties: the first).
const std::string& shortest(std::initializer_list<const std::string*> candidates) {
    const std::string* best = nullptr;
    for (const std::string* c : candidates)
        if (c && (!best || c->size() < best->size())) best = c;
    return *best;
}

int cell_index(int row, int column) {
    return (row - 1) * screen_columns + (column - 1);
}

// `candidate` in place of `best` where it is a way (not empty) and shorter.
void prefer(std::string& best, const std::string& candidate) {
    if (!candidate.empty() && (best.empty() || candidate.size() < best.size())) best = candidate;
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

bool is_blank(const Cell& c) {
    return c.ch == ' ' || c.ch == 0;
}

// A colour terminal's pen for an attribute byte: foregrounds 8-15 bright where the terminal has
// 16 colours, bold otherwise.
struct ColourPen {
    int fg;
    int bg;
    bool bold;
    bool blink;
};
ColourPen colour_pen_of(int attr, bool have_bright) {
    const bool bright = (attr & 8) != 0;
    return {ansi_pc_colour(attr & 7) + (bright && have_bright ? 8 : 0),
            ansi_pc_colour((attr >> 4) & 7), bright && !have_bright, (attr & 0x80) != 0};
}

// A cell on a monochrome terminal, in the form appearance() gives.
Cell mono_form(const Cell& c) {
    const int fg = c.attr & 15;
    const bool reverse = ((c.attr >> 4) & 7) != 0;
    if (is_blank(c)) return Cell{' ', static_cast<uint8_t>(reverse ? 0x77 : 0x07)};
    const bool drawing = c.ch >= 176 && c.ch <= 223;
    const bool underline = reverse && !drawing && (fg & 7) != 7 && (fg & 7) != 0;
    return Cell{c.ch, static_cast<uint8_t>((c.attr & 0x80) | (reverse ? 0x70 : 0) | (fg & 8) |
                                           (underline ? 1 : 7))};
}

// Bold cannot be seen on a blank: on a monochrome terminal a blank in reverse video takes it
// from the nearest character of its row in reverse video (the one before it, else the one
// after), so that the words of a bar make one run. Blanks outside reverse video stay as an
// erase leaves them.
void carry_bold(ScreenState& view, int row) {
    std::array<bool, screen_columns + 1> taken{};
    for (int pass = 0; pass < 2; ++pass) {
        int carried = -1;
        for (int k = 1; k <= screen_columns; ++k) {
            const int col = pass == 0 ? k : screen_columns + 1 - k;
            Cell& c = view.at(row, col);
            if (c.ch != ' ') {
                carried = c.attr;
                continue;
            }
            const int video = c.attr & 0x70;
            if (!video || taken[col] || carried < 0 || (carried & 0x70) != video) continue;
            c.attr = static_cast<uint8_t>(video | 0x07 | (carried & 0x08));
            taken[col] = true;
        }
    }
}

// Unchanged cells are written again, instead of moved past, only across gaps this short:
// beyond it a cursor move is always the shorter.
constexpr int longest_rewritten_gap = 8;

// The cursor back to the terminal's own colour.
constexpr const char* cursor_colour_off = "\x1b]112\x1b\\";

// Perceived lightness of a 16-bit colour, 0 to 65535.
unsigned lightness(const std::array<unsigned, 3>& c) {
    return (299u * c[0] + 587u * c[1] + 114u * c[2]) / 1000u;
}

// A cursor colour that can be seen on the model's black cells and on the terminal's own
// background (`background`, where it said): white, or the PC's light grey where the background
// is white or nearly so (xterm draws a cursor of its background's colour as nothing), and the
// light grey where the background is not known.
std::string visible_cursor_colour(const std::optional<std::array<unsigned, 3>>& background) {
    const bool near_white = !background || lightness(*background) >= 0xE000;
    return std::string("\x1b]12;rgb:") + (near_white ? "c0/c0/c0" : "ff/ff/ff") + "\x1b\\";
}

}  // namespace

ScreenPainter::ScreenPainter(TerminalCaps caps, bool utf8, int rows, int columns)
    : rows_(rows), columns_(columns), caps_(std::move(caps)), utf8_(utf8) {
    if (rows_ <= 0 || columns_ <= 0) {
        rows_ = screen_rows;
        columns_ = screen_columns;
    }
    for (int code = 0; code < 256; ++code) {
        const auto ch = static_cast<uint8_t>(code);
        if (utf8_) {
            glyphs_[code] = utf8_of(cp437_to_unicode(ch));
            continue;
        }
        glyphs_[code] = std::string(1, cp437_to_ascii(ch));
        if (caps_.smacs.empty() || caps_.rmacs.empty()) continue;
        for (const AcsEntry& e : acs_table) {
            if (e.code != code) continue;
            char drawn = caps_.acs[static_cast<unsigned char>(e.first)];
            if (!drawn && e.second) drawn = caps_.acs[static_cast<unsigned char>(e.second)];
            if (drawn) {
                glyphs_[code] = std::string(1, drawn);
                glyph_acs_[code] = true;
            }
        }
    }
}

bool ScreenPainter::spill_ok(int attr) const {
    return ((attr >> 4) & 7) == 0 || (columns_ == screen_columns && rows_ <= screen_rows);
}

void ScreenPainter::set_default_background_black(bool black) {
    reported_black_ = black;
}

bool ScreenPainter::asks_cursor_colour() const {
    return caps_.colors >= 8 && caps_.reads_osc;
}

std::string ScreenPainter::startup_query() const {
    // The terminal's name and version (XTVERSION), which no terminal is known to show.
    std::string out = "\x1b[>0q";
    const bool colours = !caps_.erase_in_color && caps_.colors >= 8;
    // The default background, where erasing cannot paint in colour or the cursor's colour is
    // to be chosen against it.
    if (colours || asks_cursor_colour()) out += "\x1b]11;?\x1b\\";
    if (colours) out += "\x1b]4;0;?\x1b\\";
    if (!caps_.rep_after[2].empty()) out += caps_.cup[0] + " " + caps_.rep_after[2] + "\x1b[6n";
    // The cursor's colour, where a program may set it: a dark one vanishes on black cells.
    if (asks_cursor_colour()) out += "\x1b]12;?\x1b\\";
    // The cursor's shape and blinking (DECRQSS), to be given back as found.
    if (caps_.decscusr) out += "\x1bP$q q\x1b\\";
    return out;
}

void ScreenPainter::take_replies(const TerminalReplies& replies) {
    reported_black_ =
        replies.background && replies.colour0 && *replies.background == *replies.colour0;
    repeat_honoured_ = replies.cursor_position == std::array<int, 2>{1, 4};
    // A cursor colour that is dark (xterm's and rxvt-unicode's in black on white), or not told
    // (rxvt-unicode), is set to one that shows on every cell while the program runs.
    const auto& c = replies.cursor_colour;
    if (asks_cursor_colour() && (!c || lightness(*c) < 0x8000))
        cursor_colour_ = visible_cursor_colour(replies.background);
    else
        cursor_colour_.reset();
    found_style_ = caps_.decscusr ? replies.cursor_style : std::nullopt;
    if (replies.version) caps_.take_version(*replies.version);
}

bool ScreenPainter::default_black() const {
    return mono() || reported_black_;
}

bool ScreenPainter::erases_exactly(int attr) const {
    return caps_.erase_in_color || (default_black() && attr == 0x07);
}

bool ScreenPainter::bottom_right_scrolls() const {
    return caps_.auto_margins && !caps_.autowrap_off && !caps_.wrap_glitch &&
           rows_ <= screen_rows && columns_ == screen_columns;
}

// What the terminal can show of the model, each cell in the one form that looks like it, so
// that cells which look alike are never sent again. On a monochrome terminal a background other
// than black is reverse video, a bright foreground bold, and a character of text (not a line
// or a block) in a colour other than white or black on a coloured background underlined, so
// that the hot letters of a bar stand out from it; the form keeps these as attribute bytes:
// background 7 for reverse, foreground 1 for underline, 8 for bold, bit 7 for blink. Where the
// terminal's erase gives black, a blank on black is one blank whatever its foreground.
ScreenState ScreenPainter::appearance(const ScreenState& screen) const {
    if (!default_black()) return screen;
    ScreenState view = screen;
    if (!mono()) {
        for (Cell& c : view.cells)
            if (is_blank(c) && ((c.attr >> 4) & 7) == 0) c = Cell{' ', 0x07};
        return view;
    }
    for (Cell& c : view.cells) c = mono_form(c);
    for (int r = 1; r <= screen_rows; ++r) carry_bold(view, r);
    return view;
}

// Two cells in the form appearance() gives look alike where they are equal, or where both are
// blanks that show the same: on a colour terminal whose blanks are painted, never erased, of the
// same background (a blank's foreground cannot be seen, and sending it again is most of what such
// a terminal is sent); on a monochrome terminal, both in reverse video (nor can its boldness).
bool ScreenPainter::looks_alike(const Cell& a, const Cell& b) const {
    if (a == b) return true;
    if (mono())
        return a.ch == ' ' && b.ch == ' ' && (a.attr & 0x70) != 0 &&
               (a.attr & ~0x08) == (b.attr & ~0x08);
    const auto blank = [](const Cell& c) { return c.ch == ' ' || c.ch == 0; };
    return !caps_.erase_in_color && !default_black() && blank(a) && blank(b) &&
           (a.attr & 0x70) == (b.attr & 0x70);
}

std::string ScreenPainter::start() {
    std::string out;
    if (!utf8_) out += caps_.enacs;
    out += caps_.rmacs;  // a known character set to begin with
    out += caps_.rmam;
    out += caps_.smkx;
    term_.acs = false;
    return out;
}

std::string ScreenPainter::paint(const ScreenState& screen) {
    if (too_small()) return notice_up_ ? std::string() : notice();
    const ScreenState view = appearance(screen);
    std::string out;
    if (cursor_colour_ != sent_colour_) {
        out += cursor_colour_ ? *cursor_colour_ : std::string(cursor_colour_off);
        sent_colour_ = cursor_colour_;
    }
    out += draw(view);
    out += cursor(view);
    return out;
}

std::string ScreenPainter::draw(const ScreenState& s) {
    const int rows = visible_rows();
    int changed = 0;
    int changed_rows = 0;  // scrolling pays only where two rows or more have changed
    for (int r = 1; r <= rows; ++r) {
        const int before = changed;
        for (int c = 1; c <= screen_columns; ++c) {
            const int i = cell_index(r, c);
            if (!shadow_.known[i] || !looks_alike(shadow_.cells[i], s.cells[i])) ++changed;
        }
        if (changed > before) ++changed_rows;
    }
    if (changed == 0) return {};

    // Ways to get there, the shortest taken (of equal ones, the first below). A way is given up
    // as soon as its bytes pass the most it may have and still be taken; the screen to be
    // cleared, where it is a way at all, is worked out first, as it is the one that mostly
    // bounds the others.
    std::optional<Pass> cleared;
    size_t most = std::string::npos;
    if (full_redraw_ || changed > rows * screen_columns / 4) {
        cleared.emplace(Pass{{term_, {}}, s, Shadow{}});
        const int fill = clear_fill(s);
        pen(*cleared, fill);
        cleared->out += caps_.clear;
        cleared->term.row = 1;
        cleared->term.column = 1;
        if (erases_exactly(fill)) {
            cleared->shadow.cells.fill(Cell{' ', static_cast<uint8_t>(fill)});
            cleared->shadow.known.fill(true);
        }
        draw_cells(*cleared);
        most = cleared->out.size();
    }

    // Cell by cell from what the terminal shows: taken where no longer than the cleared screen.
    std::optional<Pass> by_cells, reading, scrolled;
    if (!full_redraw_) {
        by_cells.emplace(Pass{{term_, {}}, s, shadow_, most});
        draw_cells(*by_cells);
        // Ending at the cursor can cost a move back over the cursor's row; in reading order
        // instead where that is shorter and ends in the same colours.
        if (s.cursor_visible && changed_both_sides_of_cursor(s)) {
            const size_t bound = by_cells->given_up ? most : by_cells->out.size() - 1;
            reading.emplace(Pass{{term_, {}}, s, shadow_, std::min(most, bound)});
            draw_cells(*reading, false);
            if (!reading->given_up && by_cells->given_up) {
                // Only shorter than the cleared screen: the whole cell-by-cell way decides.
                by_cells.emplace(Pass{{term_, {}}, s, shadow_});
                draw_cells(*by_cells);
            }
            if (reading->given_up || reading->term.attr != by_cells->term.attr ||
                reading->out.size() >= by_cells->out.size())
                reading.reset();
        }
    }

    // The text window scrolled as the model's was, then cell by cell: taken where shorter than
    // the ways before it and no longer than the cleared screen.
    if (!full_redraw_ && changed_rows >= 2) {
        if (int lines = scrolled_lines(s); lines > 0) {
            size_t bound = most;
            for (const std::optional<Pass>* w : {&by_cells, &reading})
                if (*w && !(*w)->given_up && !(*w)->out.empty())
                    bound = std::min(bound, (*w)->out.size() - 1);
            scrolled.emplace(Pass{{term_, {}}, s, shadow_, bound});
            scroll(*scrolled, lines);
            draw_cells(*scrolled);
        }
    }

    full_redraw_ = false;
    Pass* best = nullptr;
    for (std::optional<Pass>* w : {&by_cells, &reading, &scrolled, &cleared})
        if (*w && !(*w)->given_up && (!best || (*w)->out.size() < best->out.size())) best = &**w;
    term_ = best->term;
    shadow_ = best->shadow;
    return std::move(best->out);
}

// The colours to clear the screen in: those of the model's most common blank where erasing
// paints them (and they may spill past the 80 x 25 screen), else the default ones.
int ScreenPainter::clear_fill(const ScreenState& s) const {
    if (!caps_.erase_in_color) return 0x07;
    std::array<int, 256> blanks{};
    for (int r = 1; r <= visible_rows(); ++r)
        for (int c = 1; c <= screen_columns; ++c) {
            const Cell& cl = s.at(r, c);
            if (is_blank(cl)) ++blanks[cl.attr];
        }
    int fill = 0x07;
    int best = -1;
    for (int a = 0; a < 256; ++a)
        if (spill_ok(a) && blanks[a] > best) {
            best = blanks[a];
            fill = a;
        }
    return fill;
}

// By how many rows the text window of the model stands scrolled against what
// the terminal shows, where scrolling it would leave at least two more rows right; else 0.
int ScreenPainter::scrolled_lines(const ScreenState& s) const {
    if (caps_.csr.empty() || rows_ >= static_cast<int>(caps_.csr.size()) || caps_.ind.empty())
        return 0;
    const auto same_row = [&](int model_row, int shown_row) {
        for (int c = 1; c <= screen_columns; ++c) {
            const int shown = cell_index(shown_row, c);
            if (!shadow_.known[shown] || !looks_alike(shadow_.cells[shown], s.at(model_row, c)))
                return false;
        }
        return true;
    };
    int best_lines = 0;
    int best_gain = 1;
    for (int lines = 1; lines < text_window_rows; ++lines) {
        int gain = 0;
        for (int r = 1; r + lines <= text_window_rows; ++r)
            if (same_row(r, r + lines) && !same_row(r, r)) ++gain;
        if (gain > best_gain) {
            best_gain = gain;
            best_lines = lines;
        }
    }
    return best_lines;
}

// Scrolls the text window's rows of the terminal up by `lines`; the bottom row stays. The rows
// scrolled in take the background of the window's last row in the model where erasing paints in
// colour.
void ScreenPainter::scroll(Pass& p, int lines) const {
    std::string& out = p.out;
    Shadow& shadow = p.shadow;
    const ScreenState& s = p.model;
    const uint8_t last_row_attr = s.at(text_window_rows, 1).attr;
    const int fill = caps_.erase_in_color && spill_ok(last_row_attr) ? last_row_attr : 0x07;
    pen(p, fill);
    out += caps_.csr[text_window_rows];
    out += caps_.cup[cell_index(text_window_rows, 1)];
    std::string by_one;
    for (int i = 0; i < lines; ++i) by_one += caps_.ind;
    out += caps_.indn[lines].empty() || by_one.size() <= caps_.indn[lines].size()
               ? by_one
               : caps_.indn[lines];
    out += caps_.csr[rows_];
    // Setting the region moves the cursor on some terminals and not on others.
    p.term.row = p.term.column = 0;
    constexpr int window_cells = text_window_rows * screen_columns;
    std::copy(shadow.cells.begin() + lines * screen_columns, shadow.cells.begin() + window_cells,
              shadow.cells.begin());
    std::copy(shadow.known.begin() + lines * screen_columns, shadow.known.begin() + window_cells,
              shadow.known.begin());
    for (int i = window_cells - lines * screen_columns; i < window_cells; ++i) {
        shadow.cells[i] = Cell{' ', static_cast<uint8_t>(fill)};
        shadow.known[i] = erases_exactly(fill);
    }
}

// The cells left of a visible cursor come last: drawing then ends where the cursor is to stand,
// in the colours in which the next typed character will most likely be written.
bool ScreenPainter::changed_both_sides_of_cursor(const ScreenState& s) const {
    const int row = std::min(s.row, visible_rows());
    const int column = std::min(s.column, screen_columns);
    bool left = false, right = false;
    for (int c = 1; c <= screen_columns; ++c) {
        const int i = cell_index(row, c);
        if (shadow_.known[i] && looks_alike(shadow_.cells[i], s.cells[i])) continue;
        (c < column ? left : right) = true;
    }
    return left && right;
}

void ScreenPainter::draw_cells(Pass& p, bool cursor_row_last) const {
    const ScreenState& s = p.model;
    const int cursor_row =
        s.cursor_visible && cursor_row_last ? std::min(s.row, visible_rows()) : 0;
    const int cursor_column = std::min(s.column, screen_columns);
    for (int r = 1; r <= visible_rows() && !p.given_up; ++r)
        if (r != cursor_row) draw_row(p, r, 1, screen_columns);
    if (cursor_row > 0 && !p.given_up) {
        draw_row(p, cursor_row, cursor_column, screen_columns);
        if (!p.given_up) draw_row(p, cursor_row, 1, cursor_column - 1);
    }
}

bool ScreenPainter::differs(const Pass& p, int row, int column) const {
    const int i = cell_index(row, column);
    return !p.shadow.known[i] || !looks_alike(p.shadow.cells[i], p.model.cells[i]);
}

// Each run of equal cells that differs from what the terminal shows, drawn in the cheapest of
// the ways: as it comes, erased, repeated.
void ScreenPainter::draw_row(Pass& p, int row, int from, int to) const {
    if (to == screen_columns && row == rows_ && bottom_right_scrolls()) {
        if (from < to) draw_row(p, row, from, to - 1);
        if (differs(p, row, to)) bottom_right(p, row);
        return;
    }
    for (int c = from; c <= to; ++c) {
        if (!differs(p, row, c)) continue;
        const Cell& first = p.model.at(row, c);
        int last = c;
        while (last < to && p.model.at(row, last + 1) == first) ++last;

        Run best = run_as_it_comes(p, row, c, last);
        if (last > c) {
            Run lead{{p.term, {}}, 0};
            reach(lead, p.model, row, c, first.attr);
            bool later = false;
            for (int k = last + 1; k <= to && !later; ++k) later = differs(p, row, k);
            for (const std::optional<Run>& way :
                 {run_erased(lead, first, row, c, last, later), run_repeated(lead, first, c, last),
                  run_erased_back(p, first, row, c, last, later)})
                if (way && way->cost < best.cost) best = *way;
        }
        p.out += best.out;
        p.term = best.term;
        for (int k = c; k <= last; ++k) {
            const int i = cell_index(row, k);
            p.shadow.cells[i] = p.model.cells[i];
            p.shadow.known[i] = true;
        }
        c = last;
        if (p.out.size() > p.most) {
            p.given_up = true;
            return;
        }
    }
}

// Each differing cell of the run written, the others skipped or rewritten.
ScreenPainter::Run ScreenPainter::run_as_it_comes(const Pass& p, int row, int first,
                                                  int last) const {
    Run r{{p.term, {}}, 0};
    for (int c = first; c <= last; ++c) {
        if (!differs(p, row, c)) continue;
        reach(r, p.model, row, c, p.model.at(row, c).attr);
        cell(r, p.model.at(row, c));
    }
    r.cost = r.out.size();
    return r;
}

// A run of blanks erased from its start (`lead` the way there): the cursor stays at its start,
// and the move past the run counts where more is drawn after it on the row (`later`).
std::optional<ScreenPainter::Run> ScreenPainter::run_erased(const Run& lead, const Cell& blank,
                                                            int row, int first, int last,
                                                            bool later) const {
    if ((blank.ch != ' ' && blank.ch != 0) || !erases_exactly(blank.attr)) return std::nullopt;
    const int n = last - first + 1;
    Run r = lead;
    // Without background-colour erase the blank is left in the default colours; the pen goes to
    // them first all the same, for the terminals (tmux under TERM=screen) that do erase in
    // colour, or in reverse video.
    pen(r, caps_.erase_in_color ? blank.attr : 0x07);
    const bool to_end = last == screen_columns && !caps_.el.empty() && columns_ == screen_columns;
    const std::string& e =
        to_end ? shortest({&caps_.el, caps_.ech[n].empty() ? nullptr : &caps_.ech[n]})
               : caps_.ech[n];
    if (e.empty()) return std::nullopt;
    r.out += e;
    r.cost = r.out.size() + (later ? move(r.term, row, last + 1).size() : 0);
    return r;
}

// A run of blanks from the row's start erased back from its end (el1, where the terminal has
// no ech or it costs more): the cursor is taken to the run's last cell and stays there.
std::optional<ScreenPainter::Run> ScreenPainter::run_erased_back(const Pass& p, const Cell& blank,
                                                                 int row, int first, int last,
                                                                 bool later) const {
    if (first != 1 || caps_.el1.empty() || (blank.ch != ' ' && blank.ch != 0) ||
        !erases_exactly(blank.attr))
        return std::nullopt;
    Run r{{p.term, {}}, 0};
    reach(r, p.model, row, last, -1);
    pen(r, caps_.erase_in_color ? blank.attr : 0x07);
    r.out += caps_.el1;
    r.cost = r.out.size() + (later ? move(r.term, row, last + 1).size() : 0);
    return r;
}

// A run of one character written once and repeated, where the terminal has shown that it
// repeats at all (and after plain ASCII only, where the description says so).
std::optional<ScreenPainter::Run> ScreenPainter::run_repeated(const Run& lead, const Cell& ch,
                                                              int first, int last) const {
    const int n = last - first + 1;
    if ((caps_.rep_ascii_only && !plain_ascii(ch.ch)) || !repeat_honoured_ || n < 2 ||
        caps_.rep_after[n - 1].empty())
        return std::nullopt;
    Run r = lead;
    cell(r, ch);
    r.out += caps_.rep_after[n - 1];
    if (last < columns_)
        r.term.column = last + 1;
    else if (!caps_.autowrap_off)
        r.term.row = r.term.column = 0;
    r.cost = r.out.size();
    return r;
}

// The terminal's bottom-right cell, where writing it would scroll the screen: written in
// column 79 and pushed into column 80 by inserting column 79's character in front of it, as
// curses does. Without an insert it is left as it is.
void ScreenPainter::bottom_right(Pass& p, int row) const {
    Shadow& shadow = p.shadow;
    const ScreenState& s = p.model;
    const int last = cell_index(row, screen_columns);
    if (!caps_.ich1.empty()) {
        const Cell& before = s.at(row, screen_columns - 1);
        reach(p, s, row, screen_columns - 1, s.cells[last].attr);
        cell(p, s.cells[last]);
        p.out += move(p.term, row, screen_columns - 1);
        p.term.column = screen_columns - 1;
        p.out += caps_.ich1;
        cell(p, before);
        shadow.cells[last - 1] = before;
        shadow.known[last - 1] = true;
    }
    shadow.cells[last] = s.cells[last];
    shadow.known[last] = true;
}

// Brings the cursor to (row, column): by a move, or, when the cursor stands a few cells to the
// left on the same row, by writing those cells again if that is shorter. `next_attr` is the
// colour to be written there next, so that the comparison counts the colour changes too
// (-1: nothing is written there).
void ScreenPainter::reach(Sent& w, const ScreenState& s, int row, int column, int next_attr) const {
    if (w.term.row == row && w.term.column == column) return;
    std::string m = move(w.term, row, column);
    if (std::optional<Sent> gap = rewritten(w.term, s, row, column, next_attr, m)) {
        w.out += gap->out;
        w.term = gap->term;
        return;
    }
    w.out += m;
    w.term.row = row;
    w.term.column = column;
}

// The cells from the cursor up to (row, column) written again, where that is shorter than
// `by_move` (the colour `next_attr` then taken counted in both); else nullopt.
std::optional<ScreenPainter::Sent> ScreenPainter::rewritten(const TermState& t,
                                                            const ScreenState& s, int row,
                                                            int column, int next_attr,
                                                            const std::string& by_move) const {
    if (t.row != row || t.column <= 0 || t.column >= column ||
        column - t.column > longest_rewritten_gap)
        return std::nullopt;
    Sent gap{t, {}};
    for (int c = t.column; c < column; ++c) cell(gap, s.at(row, c));
    Sent moved{t, by_move};
    Sent rewrote = gap;
    if (next_attr >= 0) {
        pen(moved, next_attr);
        pen(rewrote, next_attr);
    }
    if (rewrote.out.size() < moved.out.size()) return gap;
    return std::nullopt;
}

// The shortest way from where the terminal's cursor is to (row, column), worked out once for
// each pair of places: drawing asks for the same moves over and over.
const std::string& ScreenPainter::move(const TermState& t, int row, int column) const {
    const auto place = [](int r, int c) { return static_cast<uint64_t>(r) << 16 | uint16_t(c); };
    const uint64_t key = place(t.row, t.row == 0 ? 0 : t.column) << 32 | place(row, column);
    if (const auto found = moves_.find(key); found != moves_.end()) return found->second;
    // The places a session moves between are few; a bound keeps the memory flat all the same.
    if (moves_.size() >= 4096) moves_.clear();
    return moves_.emplace(key, shortest_move(t, row, column)).first->second;
}

std::string ScreenPainter::shortest_move(const TermState& t, int row, int column) const {
    std::string best = caps_.cup[cell_index(row, column)];
    if (row == 1 && column == 1) prefer(best, caps_.home);
    if (t.row == 0) return best;
    const std::string v = vertical(t.row, row);
    if (t.row == row || !v.empty()) {
        std::string direct = v + horizontal(row, t.column, column);
        if (direct.size() < best.size()) best = std::move(direct);
    }
    // Down to the start of a following row by carriage returns and line feeds, then along it:
    // a line feed never scrolls here, as it never leaves the drawn rows.
    if (row > t.row && row - t.row <= 3) {
        std::string down = repeated("\r\n", row - t.row) + horizontal(row, 1, column);
        if (down.size() < best.size()) best = std::move(down);
    }
    return best;
}

// Along `row` from column `from` (0: not known, only the absolute ways) to `column`; empty
// where the cursor is there.
std::string ScreenPainter::horizontal(int row, int from, int column) const {
    if (from == column) return {};
    std::string h =
        caps_.hpa[column].empty() ? caps_.cup[cell_index(row, column)] : caps_.hpa[column];
    const auto right = [&](int n) -> const std::string& {
        return n == 1 && !caps_.cuf1.empty() ? caps_.cuf1 : caps_.cuf[n];
    };
    if (from > 0 && column > from) prefer(h, right(column - from));
    if (from > 0 && column < from) {
        prefer(h, caps_.cub[from - column]);
        if (from - column <= 4) prefer(h, repeated(caps_.cub1, from - column));
    }
    if (column == 1) prefer(h, "\r");
    if (column > 1 && !right(column - 1).empty()) prefer(h, "\r" + right(column - 1));
    return h;
}

// From row `from` to `row`, the column kept; empty where the cursor is on it, or where the
// terminal has no way.
std::string ScreenPainter::vertical(int from, int row) const {
    if (from == row) return {};
    std::string v = caps_.vpa[row];
    if (row < from) {
        prefer(v, row == from - 1 && !caps_.cuu1.empty() ? caps_.cuu1 : caps_.cuu[from - row]);
        return v;
    }
    prefer(v, caps_.cud[row - from]);
    // Line feeds, where the terminal's index is one: down, same column, and never a scroll
    // here, as they never leave the drawn rows.
    if (row - from <= 4 && caps_.ind == "\n")
        prefer(v, std::string(static_cast<size_t>(row - from), '\n'));
    return v;
}

void ScreenPainter::reset_pen(TermState& t, std::vector<std::string>& seq) const {
    for (const std::string& part : sequences(caps_.sgr0)) {
        // The reset may also leave the line-drawing set; only send that where it is on.
        if (part == caps_.rmacs) {
            if (t.acs) seq.push_back(part);
            t.acs = false;
            continue;
        }
        seq.push_back(part);
    }
}

// Each change of colours is worked out once, from the colours and the character set it starts
// in: drawing makes the same few over and over.
void ScreenPainter::pen(Sent& w, int attr) const {
    if (w.term.attr == attr) return;
    const uint32_t key = static_cast<uint32_t>(w.term.attr + 1) << 9 |
                         static_cast<uint32_t>(attr) << 1 | (w.term.acs ? 1u : 0u);
    auto found = pens_.find(key);
    if (found == pens_.end()) {
        if (pens_.size() >= 4096) pens_.clear();
        Sent change{w.term, {}};
        if (mono())
            mono_pen(change, attr);
        else
            colour_pen(change, attr);
        found = pens_.emplace(key, PenChange{std::move(change.out), change.term.acs}).first;
    }
    w.out += found->second.bytes;
    w.term.acs = found->second.acs;
    w.term.attr = attr;
}

// Blink and bold switched off need the reset first, as terminfo has no string for that.
void ScreenPainter::colour_pen(Sent& w, int attr) const {
    const bool have_bright = caps_.colors >= 16;
    const int old = w.term.attr;
    const ColourPen want = colour_pen_of(attr, have_bright);
    const ColourPen had = colour_pen_of(old, have_bright);
    const bool reset = old < 0 || (had.blink && !want.blink) || (had.bold && !want.bold);
    std::vector<std::string> seq;
    if (reset) reset_pen(w.term, seq);
    if (want.blink && (reset || !had.blink)) append_all(seq, caps_.blink);
    if (want.bold && (reset || !had.bold)) append_all(seq, caps_.bold);
    if (reset || had.fg != want.fg) append_all(seq, caps_.setaf[want.fg]);
    if (reset || had.bg != want.bg) append_all(seq, caps_.setab[want.bg]);
    append_merged(w.out, seq);
    w.term.attr = attr;
}

// Attributes in the form appearance() gives them: reverse, underline, bold, blink; any of them
// switched off needs the reset first, as terminfo has no string for that.
void ScreenPainter::mono_pen(Sent& w, int attr) const {
    const auto flags = [](int a) {
        return std::array<bool, 4>{((a >> 4) & 7) != 0, (a & 7) == 1, (a & 8) != 0,
                                   (a & 0x80) != 0};
    };
    const std::array<const std::string*, 4> strings = {&caps_.rev, &caps_.smul, &caps_.bold,
                                                       &caps_.blink};
    const std::array<bool, 4> want = flags(attr);
    std::array<bool, 4> have{};
    bool reset = w.term.attr < 0;
    if (!reset) {
        have = flags(w.term.attr);
        for (size_t i = 0; i < 4; ++i) reset |= have[i] && !want[i];
    }
    std::vector<std::string> seq;
    if (reset) {
        reset_pen(w.term, seq);
        have = {};
    }
    for (size_t i = 0; i < 4; ++i)
        if (want[i] && !have[i]) append_all(seq, *strings[i]);
    append_merged(w.out, seq);
    w.term.attr = attr;
}

void ScreenPainter::glyph(Sent& w, uint8_t ch) const {
    TermState& t = w.term;
    if (!utf8_ && glyph_acs_[ch] != t.acs) {
        w.out += glyph_acs_[ch] ? caps_.smacs : caps_.rmacs;
        t.acs = glyph_acs_[ch];
    }
    w.out += glyphs_[ch];
    // With autowrap off, a character in the terminal's last column leaves the cursor there;
    // where it may be on, the cursor may stand there or on the next row.
    if (t.column < columns_)
        ++t.column;
    else if (!caps_.autowrap_off)
        t.row = t.column = 0;
}

bool ScreenPainter::plain_ascii(uint8_t ch) const {
    const std::string& g = glyphs_[ch];
    return g.size() == 1 && static_cast<unsigned char>(g[0]) >= 0x20 &&
           static_cast<unsigned char>(g[0]) < 0x7F && !glyph_acs_[ch];
}

// Shapes as DECSCUSR styles: 2 steady block, 4 steady underline. Where the insert shape would
// be the normal block, it is the underline: a blinking block cannot be told from a steady one
// where the terminal's blinking is off.
int ScreenPainter::cursor_style(const ScreenState& s) const {
    const auto style_of = [](int start, int stop) { return start >= 5 && start <= stop ? 4 : 2; };
    const int normal = style_of(s.start_line, s.stop_line);
    if (!s.insert_shape) return normal;
    const int insert = style_of(4, s.stop_line);
    return insert == normal ? 4 : insert;
}

std::string ScreenPainter::reach_from_here(const ScreenState& s, int row, int column) {
    Sent w{term_, {}};
    reach(w, s, row, column, -1);
    term_ = w.term;
    return std::move(w.out);
}

std::string ScreenPainter::cursor(const ScreenState& s) {
    std::string out;
    if (!s.cursor_visible) {
        // A terminal that cannot hide its cursor has it parked in the bottom-right corner, out
        // of the way of what is drawn.
        if (caps_.civis.empty()) out += reach_from_here(s, visible_rows(), screen_columns);
        if (shown_visible_ != false) out += caps_.civis;
        shown_visible_ = false;
        return out;
    }
    const int row = std::min(s.row, visible_rows());
    const int column = std::min(s.column, screen_columns);
    out += reach_from_here(s, row, column);
    const bool show = shown_visible_ != true;
    if (show) out += caps_.cnorm;
    const int style = cursor_style(s);
    // cnorm may reset the cursor's blinking, so the shape follows it.
    if ((show || style != shown_style_) && !caps_.cursor_style[style].empty()) {
        out += caps_.cursor_style[style];
        shown_style_ = style;
    }
    shown_visible_ = true;
    return out;
}

std::string ScreenPainter::notice() {
    static const char text[] =
        "Please make this terminal at least 80 columns wide and 24 rows high.";
    std::vector<std::string> lines;
    std::string line;
    const size_t width = static_cast<size_t>(std::max(columns_, 1));
    std::string word;
    const auto add_word = [&] {
        if (word.empty()) return;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word.substr(0, width);
        word.clear();
    };
    for (const char* p = text; *p; ++p) {
        if (*p == ' ')
            add_word();
        else
            word += *p;
    }
    add_word();
    if (!line.empty()) lines.push_back(line);

    std::string out;
    std::vector<std::string> seq;
    reset_pen(term_, seq);
    append_merged(out, seq);
    out += caps_.clear;
    const int rows = std::min<int>(static_cast<int>(lines.size()), visible_rows());
    for (int i = 0; i < rows; ++i) {
        if (i > 0) out += "\r\n";
        out += lines[i];
    }
    out += caps_.civis;
    notice_rows_ = rows;
    notice_up_ = true;
    full_redraw_ = true;
    shown_visible_ = false;
    term_ = TermState{};
    shadow_.known.fill(false);
    return out;
}

void ScreenPainter::resized(int rows, int columns) {
    if (rows > 0 && columns > 0) {
        rows_ = rows;
        columns_ = columns;
    }
    notice_up_ = false;
    full_redraw_ = true;
    shadow_.known.fill(false);
    term_.row = term_.column = 0;
}

void ScreenPainter::forget_terminal(int rows, int columns) {
    resized(rows, columns);
    term_ = TermState{};
    shown_visible_.reset();
    shown_style_ = -1;
}

std::string ScreenPainter::leave(const std::optional<ScreenState>& last) {
    std::string out;
    bool line_start = true;
    if (notice_up_) {
        out += "\r\n";
    } else if (last) {
        const int row = std::min(last->row, visible_rows());
        const int column = std::min(last->column, screen_columns);
        out += move(term_, row, column);
        line_start = column == 1 && last->column <= screen_columns;
    }
    out += restore_sequence();
    sent_colour_.reset();
    // What the shell writes next starts a line of its own, on a screen below it in the
    // terminal's own colours.
    if (!line_start) out += "\r\n";
    out += caps_.ed;
    term_ = TermState{};
    shown_visible_.reset();
    shown_style_ = -1;
    return out;
}

std::string ScreenPainter::restore_sequence() const {
    std::string out;
    if (cursor_colour_) out += cursor_colour_off;
    if (!utf8_) out += caps_.rmacs;
    out += caps_.sgr0;
    out += caps_.cnorm;
    out += found_style_ ? caps_.cursor_style[*found_style_] : caps_.cursor_style_reset;
    out += caps_.smam;
    out += caps_.rmkx;
    return out;
}

}  // namespace novex
