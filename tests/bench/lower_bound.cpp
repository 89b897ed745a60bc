#include "tests/bench/lower_bound.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "platform/cp437.h"

namespace novex::bench {

namespace {

constexpr int inf = 1 << 28;

int len(const std::string& s) {
    return s.empty() ? inf : static_cast<int>(s.size());
}

// n times a string of `l` bytes (inf: there is no such string).
int times(int l, int n) {
    return l >= inf ? inf : l * n;
}

// The UTF-8 lengths and the colour order below are this bound's own, not the display's
// (platform/text_encoding.h), on purpose: the bound is a yardstick the display is measured by.
int utf8_length(char32_t u) {
    return u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
}

// The parameters of an SGR string ("\033[33m" -> "33"); empty when it is none.
std::string sgr_parameters(const std::string& s) {
    if (s.size() < 3 || s[0] != '\033' || s[1] != '[' || s.back() != 'm') return {};
    return s.substr(2, s.size() - 3);
}

int ansi(int pc) {
    return ((pc & 1) << 2) | (pc & 2) | ((pc >> 2) & 1);
}

}  // namespace

class BoundModel {
  public:
    explicit BoundModel(const BoundTerminal& t) {
        for (int code = 0; code < 256; ++code)
            glyph_[code] = t.utf8 ? utf8_length(cp437_to_unicode(static_cast<uint8_t>(code))) : 1;
        bright_ = t.caps.colors >= 16;
        for (int c = 0; c < 16; ++c) fg_param_[c] = sgr_parameters(t.caps.setaf[c]);
        for (int c = 0; c < 8; ++c) bg_param_[c] = sgr_parameters(t.caps.setab[c]);
        blink_param_ = sgr_parameters(t.caps.blink);
        bold_param_ = sgr_parameters(t.caps.bold);
        reverse_param_ = sgr_parameters(t.caps.rev);
        underline_param_ = sgr_parameters(t.caps.smul);
        mono_ = t.caps.colors < 8;
        work_out_moves(t);
        for (int a = -1; a < 256; ++a)
            for (int b = 0; b < 256; ++b) sgr_[(a + 1) * 256 + b] = work_out_sgr(a, b);
    }

    int glyph(uint8_t ch) const { return glyph_[ch]; }

    // The cheapest SGR from colour `a` (-1: unknown) to `b`.
    int sgr(int a, int b) const { return sgr_[(a + 1) * 256 + b]; }

  private:
    int work_out_sgr(int a, int b) const {
        if (a == b) return 0;
        if (mono_) return work_out_mono_sgr(a, b);
        const auto fg = [&](int x) { return ansi(x & 7) + ((x & 8) && bright_ ? 8 : 0); };
        const auto bold = [&](int x) { return (x & 8) && !bright_; };
        const auto blink = [](int x) { return (x & 0x80) != 0; };
        const auto bg = [](int x) { return ansi((x >> 4) & 7); };
        const bool reset = a < 0 || (blink(a) && !blink(b)) || (bold(a) && !bold(b));
        std::vector<std::string> params;
        if (reset) params.push_back("0");
        if (blink(b) && (reset || !blink(a))) params.push_back(blink_param_);
        if (bold(b) && (reset || !bold(a))) params.push_back(bold_param_);
        if (reset || fg(a) != fg(b)) params.push_back(fg_param_[fg(b)]);
        if (reset || bg(a) != bg(b)) params.push_back(bg_param_[bg(b)]);
        int n = 3 + static_cast<int>(params.size()) - 1;
        for (const std::string& p : params) n += static_cast<int>(p.size());
        return n;
    }

    // Attributes as shown_form gives them: switching any off needs the reset.
    int work_out_mono_sgr(int a, int b) const {
        const auto has = [](int x, int which) {
            switch (which) {
                case 0:
                    return ((x >> 4) & 7) != 0;
                case 1:
                    return (x & 7) == 1;
                case 2:
                    return (x & 8) != 0;
                default:
                    return (x & 0x80) != 0;
            }
        };
        const std::string* param[4] = {&reverse_param_, &underline_param_, &bold_param_,
                                       &blink_param_};
        bool reset = a < 0;
        for (int w = 0; w < 4 && !reset; ++w) reset = has(a, w) && !has(b, w);
        std::vector<std::string> params;
        if (reset) params.push_back("0");
        for (int w = 0; w < 4; ++w)
            if (has(b, w) && (reset || !has(a, w))) params.push_back(*param[w]);
        if (params.empty()) return 0;
        int n = 3 + static_cast<int>(params.size()) - 1;
        for (const std::string& p : params) n += static_cast<int>(p.size());
        return n;
    }

  public:
    int horizontal(int from, int to) const { return horizontal_[from][to]; }

    // The cheapest move; a row of 0 is a cursor whose place is not known (the move is free).
    int move(int r1, int c1, int r2, int c2) const {
        if (r1 == 0) return 0;
        return std::min(address_[r2][c2], vertical_[r1][r2] + horizontal_[c1][c2]);
    }

  private:
    void work_out_moves(const BoundTerminal& t) {
        for (int from = 1; from <= 80; ++from)
            for (int to = 1; to <= 80; ++to)
                horizontal_[from][to] = work_out_horizontal(t, from, to);
        for (int from = 1; from <= 25; ++from)
            for (int to = 1; to <= 25; ++to) vertical_[from][to] = work_out_vertical(t, from, to);
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) {
                address_[r][c] = len(t.caps.cup[(r - 1) * screen_columns + c - 1]);
                if (r == 1 && c == 1) address_[r][c] = std::min(address_[r][c], len(t.caps.home));
            }
    }

    static int work_out_horizontal(const BoundTerminal& t, int from, int to) {
        if (from == to) return 0;
        int best = len(t.caps.hpa[to]);
        if (to > from) {
            best = std::min({best, len(t.caps.cuf[to - from]), times(len(t.caps.cuf1), to - from)});
        } else {
            best = std::min({best, len(t.caps.cub[from - to]), times(len(t.caps.cub1), from - to)});
        }
        if (to == 1) best = std::min(best, len(t.cr));
        if (to > 1)
            best = std::min(best, len(t.cr) + std::min(len(t.caps.cuf[to - 1]),
                                                       times(len(t.caps.cuf1), to - 1)));
        return std::min(best, inf);
    }

    static int work_out_vertical(const BoundTerminal& t, int from, int to) {
        if (from == to) return 0;
        int best = len(t.caps.vpa[to]);
        if (to > from)
            best = std::min({best, len(t.caps.cud[to - from]), times(len(t.cud1), to - from)});
        else
            best = std::min({best, len(t.caps.cuu[from - to]), times(len(t.caps.cuu1), from - to)});
        return std::min(best, inf);
    }

    std::array<std::array<int, 81>, 81> horizontal_{};
    std::array<std::array<int, 26>, 26> vertical_{};
    std::array<std::array<int, 81>, 26> address_{};
    std::vector<int> sgr_ = std::vector<int>(257 * 256);

  public:
    std::array<int, 256> glyph_{};
    bool bright_ = false;
    std::array<std::string, 16> fg_param_;
    std::array<std::string, 8> bg_param_;
    std::string blink_param_, bold_param_, reverse_param_, underline_param_;
    bool mono_ = false;
};

namespace {

bool blank(const Cell& c) {
    return c.ch == ' ' || c.ch == 0;
}

// One start: the cells the terminal shows, the cursor, and what getting there cost.
struct Start {
    std::array<Cell, screen_columns * screen_rows> cells{};
    std::array<bool, screen_columns * screen_rows> known{};
    int row = 0;  // 0: unknown
    int column = 0;
    int cost = 0;
    int fill = -1;  // the colour the start needed the terminal in, or -1
};

class Solver {
  public:
    Solver(const BoundModel& m, const BoundTerminal& t, const ScreenState& after)
        : m_(m), t_(t), after_(after) {}

    // Cells and moves from `start` and the move to the final cursor; `colours` gets the colours
    // the changed cells need.
    int solve(const Start& start, std::set<int>& colours) const {
        const int rows = std::min(t_.rows, screen_rows);
        colours.clear();
        if (start.fill >= 0) colours.insert(start.fill);
        int row = start.row;
        std::array<int, 81> at{};  // cost by cursor column, on `row`
        at.fill(inf);
        at[std::max(start.column, 1)] = 0;
        for (int r = 1; r <= rows; ++r) {
            std::array<bool, 81> changed{};
            int first = 0;
            for (int c = screen_columns; c >= 1; --c) {
                const int i = (r - 1) * screen_columns + c - 1;
                changed[c] = !start.known[i] || !(start.cells[i] == after_.cells[i]);
                if (changed[c]) {
                    first = c;
                    // Erasing without background-colour erase needs no colour at all.
                    if (t_.caps.erase_in_color || !erasable(after_.cells[i]))
                        colours.insert(after_.cells[i].attr);
                }
            }
            if (first == 0) continue;
            std::array<int, 81> entry{};
            entry.fill(inf);
            for (int p = 1; p <= first; ++p)
                for (int e = 1; e <= screen_columns; ++e) {
                    if (at[e] >= inf) continue;
                    int cost = m_.move(row, e, r, p);
                    if (row == r && e < p) cost = std::min(cost, rewrite(r, e, p));
                    entry[p] = std::min(entry[p], at[e] + cost);
                }
            at = row_pass(r, changed, entry);
            row = r;
        }
        int best = inf;
        for (int e = 1; e <= screen_columns; ++e) {
            if (at[e] >= inf) continue;
            const int to_cursor = after_.cursor_visible
                                      ? m_.move(row, e, std::min(after_.row, rows),
                                                std::min(after_.column, screen_columns))
                                      : 0;
            best = std::min(best, at[e] + to_cursor);
        }
        return start.cost + best;
    }

  private:
    // The bytes of writing the cells from..to-1 of a row again.
    int rewrite(int r, int from, int to) const {
        int n = 0;
        for (int c = from; c < to; ++c) n += m_.glyph(after_.at(r, c).ch);
        return n;
    }

    // Erasing paints the current background (bce), or leaves the terminal's default, which is
    // the model's black only where it is known to be; the screens are in their shown form, in
    // which such a blank is the blank of 7.
    bool erasable(const Cell& c) const {
        return blank(c) && (t_.caps.erase_in_color || (t_.default_black && c.attr == 0x07));
    }

    // Cost by cursor column at the end of row r, given the cost of being ready to write at
    // each column with the cursor there.
    std::array<int, 81> row_pass(int r, const std::array<bool, 81>& changed,
                                 const std::array<int, 81>& entry) const {
        std::array<int, 82> next_changed{};
        next_changed[81] = 81;
        for (int c = 80; c >= 1; --c) next_changed[c] = changed[c] ? c : next_changed[c + 1];
        std::array<int, 82> same{}, blanks{};  // runs of one cell, of erasable blanks
        for (int c = 80; c >= 1; --c) {
            const Cell& cell = after_.at(r, c);
            same[c] = 1 + (c < 80 && after_.at(r, c + 1) == cell ? same[c + 1] : 0);
            blanks[c] = erasable(cell) ? same[c] : 0;
        }
        std::array<int, 81> prefix{};  // glyph bytes of columns 1..c
        for (int c = 1; c <= 80; ++c) prefix[c] = prefix[c - 1] + m_.glyph(after_.at(r, c).ch);
        const auto bridge = [&](int from, int to) {
            if (from == to) return 0;
            return std::min(m_.horizontal(from, to), prefix[to - 1] - prefix[from - 1]);
        };

        // done[d][s]: every changed cell left of column d set, the cursor in column s <= d;
        // lowest[d] and highest[d] bound the columns s reached so far.
        std::array<std::array<int, 81>, 82> done;
        std::array<int, 82> lowest, highest;
        lowest.fill(81);
        highest.fill(0);
        const auto reach_done = [&](int d, int column, int cost) {
            if (column < lowest[d] || column > highest[d]) {
                for (int c = std::min(column, lowest[d]); c <= std::max(column, highest[d]); ++c)
                    if (c < lowest[d] || c > highest[d]) done[d][c] = inf;
                lowest[d] = std::min(lowest[d], column);
                highest[d] = std::max(highest[d], column);
            }
            done[d][column] = std::min(done[d][column], cost);
        };
        std::array<int, 81> ready = entry;  // the cursor at column p, ready to write there
        std::array<int, 81> end{};
        end.fill(inf);
        const auto relax = [](int& slot, int value) { slot = std::min(slot, value); };
        for (int x = 1; x <= 81; ++x) {
            for (int column = lowest[x]; column <= highest[x]; ++column) {
                const int cost = done[x][column];
                if (cost >= inf) continue;
                const int f = next_changed[x];
                if (f == 81) {
                    relax(end[column], cost);
                    continue;
                }
                for (int p = x; p <= f; ++p) relax(ready[p], cost + bridge(column, p));
            }
            // The erase back to the row's start from column x, over a run of blanks from column
            // 1: the cells left of it need not be right before.
            if (x <= 80 && x <= blanks[1] && entry[x] < inf && !t_.caps.el1.empty())
                reach_done(x + 1, x, entry[x] + len(t_.caps.el1));
            if (x == 81 || ready[x] >= inf) continue;
            const int cost = ready[x];
            const Cell& cell = after_.at(r, x);
            const int g = m_.glyph(cell.ch);
            reach_done(x + 1, std::min(x + 1, 80), cost + g);
            // Terminals repeat plain ASCII characters only (tmux 3.3 nothing else).
            const bool repeatable = cell.ch >= 0x20 && cell.ch < 0x7F;
            for (int k = 2; repeatable && k <= same[x]; ++k)
                reach_done(x + k, std::min(x + k, 80), cost + g + len(t_.caps.rep_after[k - 1]));
            // An erase that ends on cells already right is never cheaper than a shorter one,
            // unless it reaches the row's end (el).
            for (int k = 1; k <= blanks[x]; ++k) {
                if (!changed[x + k - 1] && x + k - 1 < 80) continue;
                int e = len(t_.caps.ech[k]);
                if (x + k - 1 == 80) e = std::min(e, len(t_.caps.el));
                if (e < inf) reach_done(x + k, x, cost + e);
            }
        }
        return end;
    }

    const BoundModel& m_;
    const BoundTerminal& t_;
    const ScreenState& after_;
};

// Setting every colour of a set at least once, from the colours `pen` (-1: not known): each one
// not yet in force is entered once at least, at no less than its cheapest SGR from another of
// them or from `pen` (SGR costs obey the triangle inequality, so passing through other colours
// on the way never makes an entry cheaper), and unless `pen` is one of them, the first is
// entered from `pen`. `entries` holds, for each colour of the set, its cheapest entry from
// another of them.
std::vector<std::pair<int, int>> entries(const BoundModel& m, const std::set<int>& colours) {
    std::vector<std::pair<int, int>> out;
    for (int b : colours) {
        int enter = inf;
        for (int a : colours)
            if (a != b) enter = std::min(enter, m.sgr(a, b));
        out.emplace_back(b, enter);
    }
    return out;
}

int colour_cost(const BoundModel& m, const std::vector<std::pair<int, int>>& entries, int pen) {
    int total = 0;
    bool in_force = false;
    int first_extra = inf;  // the first colour entered is entered from `pen`
    for (const auto& [b, enter] : entries) {
        if (b == pen) {
            in_force = true;
            continue;
        }
        const int cheapest = std::min(enter, m.sgr(pen, b));
        total += cheapest;
        first_extra = std::min(first_extra, m.sgr(pen, b) - cheapest);
    }
    return in_force || entries.empty() ? total : total + first_extra;
}

int cursor_cost(const BoundCaps& caps, const std::optional<ScreenState>& before,
                const ScreenState& after) {
    int shape = inf;
    for (int style = 1; style <= 6; ++style) shape = std::min(shape, len(caps.cursor_style[style]));
    if (shape >= inf) shape = 0;
    // A terminal that cannot show or hide its cursor is sent nothing for it.
    const auto visibility = [](const std::string& cap) { return static_cast<int>(cap.size()); };
    if (!before)
        return after.cursor_visible ? visibility(caps.cnorm) + shape : visibility(caps.civis);
    int n = 0;
    if (before->cursor_visible != after.cursor_visible)
        n += after.cursor_visible ? visibility(caps.cnorm) : visibility(caps.civis);
    if (after.cursor_visible &&
        (before->start_line != after.start_line || before->stop_line != after.stop_line))
        n += shape;
    return n;
}

}  // namespace

ScreenState shown_form(const BoundTerminal& t, const ScreenState& screen) {
    if (!t.default_black) return screen;
    ScreenState out = screen;
    const bool mono = t.caps.colors < 8;
    for (int r = 1; r <= screen_rows; ++r) {
        for (int c = 1; c <= screen_columns; ++c) {
            Cell& cell = out.at(r, c);
            const int background = (cell.attr >> 4) & 7;
            const int foreground = cell.attr & 15;
            if (blank(cell)) {
                cell.ch = ' ';
                if (background == 0) cell.attr = 0x07;
                if (mono && background != 0) cell.attr = 0x77;
                continue;
            }
            if (!mono) continue;
            const bool line_or_block = cell.ch >= 176 && cell.ch <= 223;
            const int hue = foreground & 7;
            const bool underlined = background != 0 && !line_or_block && hue != 7 && hue != 0;
            cell.attr = static_cast<uint8_t>((background != 0 ? 0x70 : 0) | (foreground & 8) |
                                             (underlined ? 1 : 7) | (cell.attr & 0x80));
        }
        if (!mono) continue;
        // Reverse-video blanks: the boldness of the nearest character of the row if that is in
        // reverse video, the one before, else the one after.
        const auto nearest = [&](int c, int step) {
            for (int k = c + step; k >= 1 && k <= screen_columns; k += step)
                if (out.at(r, k).ch != ' ') return ((out.at(r, k).attr >> 4) & 7) ? k : -1;
            return -1;
        };
        for (int c = 1; c <= screen_columns; ++c) {
            Cell& cell = out.at(r, c);
            if (cell.ch != ' ' || cell.attr != 0x77) continue;
            int from = nearest(c, -1);
            if (from < 0) from = nearest(c, +1);
            if (from > 0) cell.attr = static_cast<uint8_t>(0x77 | (out.at(r, from).attr & 8));
        }
    }
    return out;
}

std::shared_ptr<const BoundModel> work_out_model(const BoundTerminal& t) {
    return std::make_shared<const BoundModel>(t);
}

StepBound step_bound(const BoundTerminal& t, const std::optional<ScreenState>& before,
                     const ScreenState& after) {
    const BoundModel& model = *t.model;
    const Solver solver(model, t, after);
    const int rows = std::min(t.rows, screen_rows);

    StepBound bound;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= screen_columns; ++c)
            if (!before || !(before->at(r, c) == after.at(r, c))) ++bound.changed_cells;

    std::vector<Start> starts;
    // As the terminal shows it.
    {
        Start& s = starts.emplace_back();
        if (before) {
            s.cells = before->cells;
            s.known.fill(true);
            s.row = before->row;
            s.column = std::min(before->column, screen_columns);
        } else {
        }
    }
    // Cleared in the colours of one kind of blank.
    std::set<int> fills = {0x07};
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= screen_columns; ++c)
            if (blank(after.at(r, c)) && t.caps.erase_in_color) fills.insert(after.at(r, c).attr);
    if (!t.caps.clear.empty()) {
        for (int fill : fills) {
            Start& s = starts.emplace_back();
            s.cells.fill(Cell{' ', static_cast<uint8_t>(fill)});
            // Cleared to the terminal's default colours: known only where they are black.
            s.known.fill(t.caps.erase_in_color || t.default_black);
            s.row = s.column = 1;
            s.cost = len(t.caps.clear);
            s.fill = fill;
        }
    }
    // Rows 1 to 24 scrolled up.
    if (before && !t.caps.csr.empty() && !t.caps.ind.empty()) {
        const Cell bottom = after.at(24, 1);
        const int fill = t.caps.erase_in_color && blank(bottom) ? bottom.attr : 0x07;
        for (int lines = 1; lines < 24; ++lines) {
            Start& s = starts.emplace_back();
            s.cells = before->cells;
            std::copy(before->cells.begin() + lines * screen_columns,
                      before->cells.begin() + 24 * screen_columns, s.cells.begin());
            std::fill(s.cells.begin() + (24 - lines) * screen_columns,
                      s.cells.begin() + 24 * screen_columns, Cell{' ', static_cast<uint8_t>(fill)});
            s.known.fill(true);
            if (!t.caps.erase_in_color && !t.default_black)
                std::fill(s.known.begin() + (24 - lines) * screen_columns,
                          s.known.begin() + 24 * screen_columns, false);
            s.row = s.column = 1;  // setting the region homes the cursor
            s.cost = len(t.caps.csr[24]) + model.move(1, 1, 24, 1) +
                     std::min(times(len(t.caps.ind), lines), len(t.caps.indn[lines])) +
                     len(t.caps.csr[std::max(rows, 24)]);
            s.fill = t.caps.erase_in_color ? fill : -1;
        }
    }
    // Moving the cursor to its place at the end may write cells left of it again.
    std::set<int> left_of_cursor;
    if (after.cursor_visible)
        for (int c = 1; c < std::min(after.column, screen_columns); ++c)
            left_of_cursor.insert(after.at(std::min(after.row, rows), c).attr);
    const int cursor = cursor_cost(t.caps, before, after);
    for (const Start& s : starts) {
        std::set<int> colours;
        const int cost = solver.solve(s, colours) + cursor;
        if (s.fill >= 0) colours.insert(s.fill);
        StepBound::Way& way = bound.ways.emplace_back();
        way.bytes.fill(inf);
        const auto into = entries(model, colours);
        for (int pen = -1; pen < 256; ++pen)
            if (before || pen < 0) way.bytes[pen + 1] = cost + colour_cost(model, into, pen);
        way.keeps_colours = colours.empty();
        std::set<int> ends = colours;
        ends.insert(left_of_cursor.begin(), left_of_cursor.end());
        way.end_colours.assign(ends.begin(), ends.end());
    }
    return bound;
}

Bound lower_bound(const BoundTerminal& t, const std::optional<ScreenState>& before,
                  const ScreenState& after, std::optional<uint8_t> colours) {
    const StepBound step = step_bound(t, before, after);
    Bound b;
    b.changed_cells = step.changed_cells;
    b.bytes = inf;
    for (const StepBound::Way& way : step.ways)
        b.bytes =
            std::min(b.bytes, colours ? way.bytes[*colours + 1]
                                      : *std::min_element(way.bytes.begin(), way.bytes.end()));
    return b;
}

std::vector<int> chain_bounds(const std::vector<StepBound>& steps) {
    // least[p + 1]: the least bytes so far ending with the colours p (-1: not known).
    std::vector<std::array<int, 257>> least(steps.size() + 1);
    std::vector<std::array<int, 257>> came_from(steps.size());
    for (auto& l : least) l.fill(inf);
    least[0][0] = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        came_from[i].fill(-2);
        for (int pen = -1; pen < 256; ++pen) {
            const int so_far = least[i][pen + 1];
            if (so_far >= inf) continue;
            for (const StepBound::Way& way : steps[i].ways) {
                if (way.bytes[pen + 1] >= inf) continue;
                const int total = so_far + way.bytes[pen + 1];
                const auto reach = [&](int end) {
                    if (total < least[i + 1][end + 1]) {
                        least[i + 1][end + 1] = total;
                        came_from[i][end + 1] = pen;
                    }
                };
                if (way.keeps_colours) reach(pen);
                for (int end : way.end_colours) reach(end);
            }
        }
    }
    std::vector<int> shares(steps.size());
    int pen = static_cast<int>(std::min_element(least.back().begin(), least.back().end()) -
                               least.back().begin()) -
              1;
    for (size_t i = steps.size(); i-- > 0;) {
        const int from = came_from[i][pen + 1];
        shares[i] = least[i + 1][pen + 1] - least[i][from + 1];
        pen = from;
    }
    return shares;
}

}  // namespace novex::bench
