// A terminal in memory (libvterm) that reads back as the console's screen model: code page 437
// characters and adapter attribute bytes, cursor position, visibility and shape. For the tests
// of the display and for the end-to-end harness. Header-only.
#pragma once

#include <vterm.h>

#include <algorithm>
#include <string_view>

#include "platform/cp437.h"
#include "platform/machine.h"

namespace novex::testing {

// The cursor as the terminal shows it.
struct TerminalCursor {
    int row = 1;  // 1-based
    int column = 1;
    bool visible = true;
    int shape = VTERM_PROP_CURSORSHAPE_BLOCK;  // VTERM_PROP_CURSORSHAPE_*
    bool blink = true;
};

class VtermScreen {
  public:
    VtermScreen(int rows = screen_rows, int columns = screen_columns) {
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = &VtermScreen::on_termprop;
        callbacks_.bell = [](void* user) {
            ++static_cast<VtermScreen*>(user)->bells_;
            return 1;
        };
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~VtermScreen() { vterm_free(vt_); }
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    // Whether the bytes are read as UTF-8 (else as single bytes).
    void set_utf8(bool on) { vterm_set_utf8(vt_, on ? 1 : 0); }
    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    void resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }
    // Where the terminal answers (device reports), the answers go here.
    void on_output(VTermOutputCallback* callback, void* user) {
        vterm_output_set_callback(vt_, callback, user);
    }

    int rows() const {
        int r, c;
        vterm_get_size(vt_, &r, &c);
        return r;
    }
    int columns() const {
        int r, c;
        vterm_get_size(vt_, &r, &c);
        return c;
    }

    VTermScreenCell raw_cell(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        return cell;
    }

    // The character shown at a cell as code page 437: an empty cell is a blank, a character
    // that code page 437 lacks is '?'.
    uint8_t code_at(int row, int column) const {
        const VTermScreenCell cell = raw_cell(row, column);
        if (cell.chars[0] == 0) return ' ';
        return cp437_from_unicode(cell.chars[0]).value_or('?');
    }

    // The attribute byte a cell's colours stand for. The terminal's default colours count as
    // the adapter's start-up colours, white on black; bold on one of the first eight colours is
    // its bright form.
    uint8_t attr_at(int row, int column) const {
        const VTermScreenCell cell = raw_cell(row, column);
        int fg = colour_number(cell.fg, 7);
        int bg = colour_number(cell.bg, 0);
        if (cell.attrs.bold && fg < 8) fg += 8;
        if (cell.attrs.reverse) std::swap(fg, bg);
        return static_cast<uint8_t>((cell.attrs.blink ? 0x80 : 0) | ((bg & 7) << 4) | (fg & 15));
    }

    // How many times the bell (character 7) has sounded.
    int bells() const { return bells_; }

    TerminalCursor cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        TerminalCursor c = cursor_;
        c.row = pos.row + 1;
        c.column = pos.col + 1;
        return c;
    }

    // The first 25 rows and 80 columns as a screen model; cells the terminal lacks stay blank
    // white on black. The cursor shape reads back as scan lines: a block 0-7, an underline 7-7,
    // a bar 0-1.
    ScreenState state() const {
        ScreenState s;
        const int rows = std::min(this->rows(), screen_rows);
        const int columns = std::min(this->columns(), screen_columns);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= columns; ++c) s.at(r, c) = Cell{code_at(r, c), attr_at(r, c)};
        const TerminalCursor cur = cursor();
        s.row = cur.row;
        s.column = cur.column;
        s.cursor_visible = cur.visible;
        s.start_line = cur.shape == VTERM_PROP_CURSORSHAPE_UNDERLINE ? 7 : 0;
        s.stop_line = cur.shape == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? 1 : 7;
        return s;
    }

  private:
    // An indexed colour as an adapter colour number (0-15); the default as `fallback`. The
    // colour order is written out here rather than taken from text_encoding.h on purpose: the
    // tests read the terminal back through this, so it must not share the display's rule.
    static int colour_number(const VTermColor& colour, int fallback) {
        if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour))
            return fallback;
        if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx >= 16) return fallback;
        const int ansi = colour.indexed.idx;
        return ((ansi & 1) << 2) | (ansi & 2) | ((ansi >> 2) & 1) | (ansi & 8);
    }

    static int on_termprop(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<VtermScreen*>(user);
        switch (prop) {
            case VTERM_PROP_CURSORVISIBLE:
                self->cursor_.visible = value->boolean != 0;
                break;
            case VTERM_PROP_CURSORSHAPE:
                self->cursor_.shape = value->number;
                break;
            case VTERM_PROP_CURSORBLINK:
                self->cursor_.blink = value->boolean != 0;
                break;
            default:
                break;
        }
        return 1;
    }

    VTerm* vt_;
    VTermScreen* screen_;
    VTermScreenCallbacks callbacks_{};
    TerminalCursor cursor_;
    int bells_ = 0;
};

}  // namespace novex::testing
