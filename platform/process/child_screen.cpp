#include "platform/process/child_screen.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "platform/cp437.h"
#include "platform/text_encoding.h"

namespace novex {

namespace {

struct Rgb {
    int r, g, b;
};

// The adapter's sixteen colours, in its own order.
// clang-format off
constexpr std::array<Rgb, 16> adapter_colours = {{
    {0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170},
    {170, 0, 0}, {170, 0, 170}, {170, 85, 0}, {170, 170, 170},
    {85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
}};
// clang-format on

int nearest_adapter_colour(Rgb c) {
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < 16; ++i) {
        const Rgb& a = adapter_colours[static_cast<size_t>(i)];
        const long d = long(c.r - a.r) * (c.r - a.r) + long(c.g - a.g) * (c.g - a.g) +
                       long(c.b - a.b) * (c.b - a.b);
        if (best_distance < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

// The 256-colour palette above the sixteen: a 6x6x6 cube, then 24 greys.
Rgb palette_rgb(int index) {
    if (index >= 232) {
        const int level = 8 + 10 * (index - 232);
        return {level, level, level};
    }
    static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
    const int i = index - 16;
    return {levels[i / 36], levels[(i / 6) % 6], levels[i % 6]};
}

// An explicit colour of the child as one of the adapter's sixteen.
int adapter_colour(const VTermColor& colour) {
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        const int index = colour.indexed.idx;
        if (index < 16) return ansi_pc_colour(index);
        return nearest_adapter_colour(palette_rgb(index));
    }
    return nearest_adapter_colour({colour.rgb.red, colour.rgb.green, colour.rgb.blue});
}

}  // namespace

struct ChildScreen::Callbacks {
    static ChildScreen& self(void* user) { return *static_cast<ChildScreen*>(user); }

    static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
        ChildScreen& s = self(user);
        const char32_t ch = info->chars[0];
        if (info->width > 1) {
            // The PC has no double-width characters: a mark, and a blank for its other half.
            s.put(pos.row, pos.col, '?');
            if (pos.col + 1 < screen_columns) s.put(pos.row, pos.col + 1, ' ');
            return 1;
        }
        s.put(pos.row, pos.col, cp437_from_unicode(ch).value_or(static_cast<uint8_t>('?')));
        return 1;
    }

    static int movecursor(VTermPos pos, VTermPos, int, void* user) {
        ChildScreen& s = self(user);
        s.screen_.row = pos.row + 1;
        s.screen_.column = pos.col + 1;
        s.changed_ = true;
        return 1;
    }

    static int moverect(VTermRect dest, VTermRect src, void* user) {
        ChildScreen& s = self(user);
        std::vector<Cell> moved;
        for (int r = src.start_row; r < src.end_row; ++r)
            for (int c = src.start_col; c < src.end_col; ++c)
                moved.push_back(s.screen_.at(r + 1, c + 1));
        size_t i = 0;
        for (int r = dest.start_row; r < dest.end_row; ++r)
            for (int c = dest.start_col; c < dest.end_col; ++c)
                s.screen_.at(r + 1, c + 1) = moved[i++];
        s.changed_ = true;
        return 1;
    }

    static int erase(VTermRect rect, int, void* user) {
        ChildScreen& s = self(user);
        for (int r = rect.start_row; r < rect.end_row; ++r)
            for (int c = rect.start_col; c < rect.end_col; ++c) s.erase(r, c);
        return 1;
    }

    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        ChildScreen& s = self(user);
        switch (prop) {
            case VTERM_PROP_CURSORVISIBLE:
                s.screen_.cursor_visible = value->boolean != 0;
                s.changed_ = true;
                break;
            case VTERM_PROP_ALTSCREEN: {
                // A full-screen program that shows its own screen gives the one it covered back
                // when it ends.
                const auto first = s.screen_.cells.begin();
                const auto end = first + s.rows_ * screen_columns;
                if (value->boolean) {
                    s.main_screen_.assign(first, end);
                } else if (!s.main_screen_.empty()) {
                    std::copy(s.main_screen_.begin(), s.main_screen_.end(), first);
                    s.main_screen_.clear();
                    s.changed_ = true;
                }
                break;
            }
            default:
                break;
        }
        return 1;
    }

    static int bell(void* user) {
        ++self(user).bells_;
        return 1;
    }

    static void output(const char* bytes, size_t n, void* user) {
        self(user).replies_.append(bytes, n);
    }
};

namespace {

const VTermStateCallbacks state_callbacks = {
    .putglyph = ChildScreen::Callbacks::putglyph,
    .movecursor = ChildScreen::Callbacks::movecursor,
    .scrollrect = nullptr,  // scrolling comes as a move and an erase
    .moverect = ChildScreen::Callbacks::moverect,
    .erase = ChildScreen::Callbacks::erase,
    .initpen = nullptr,
    .setpenattr = nullptr,
    .settermprop = ChildScreen::Callbacks::settermprop,
    .bell = ChildScreen::Callbacks::bell,
    .resize = nullptr,
    .setlineinfo = nullptr,
};

}  // namespace

ChildScreen::ChildScreen(ScreenState& screen, int rows)
    : screen_(screen), rows_(std::clamp(rows, 1, screen_rows)) {
    vt_ = vterm_new(rows_, screen_columns);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, Callbacks::output, this);
    state_ = vterm_obtain_state(vt_);
    // The reset erases its screen; the callbacks come after it, so that the editor's cells stay.
    vterm_state_reset(state_, 1);
    vterm_state_set_callbacks(state_, &state_callbacks, this);

    char place[32];
    const int row = std::min(screen_.row, rows_);
    const int column = std::min(screen_.column, screen_columns);
    const int n = std::snprintf(place, sizeof place, "\x1b[%d;%dH", row, column);
    vterm_input_write(vt_, place, static_cast<size_t>(n));
    screen_.row = row;
    screen_.column = column;
    screen_.cursor_visible = true;
    changed_ = false;
}

ChildScreen::~ChildScreen() {
    vterm_free(vt_);
}

void ChildScreen::feed(const char* bytes, size_t n) {
    std::string in = std::exchange(held_, std::string());
    in.append(bytes, n);
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        const auto lead = static_cast<uint8_t>(in[i]);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
        if (length > 1 && i + length > in.size()) {
            held_ = in.substr(i);  // the rest of the character comes with the next output
            break;
        }
        char32_t ch = lead & (0x7F >> length);
        bool whole = length > 1;
        for (size_t k = 1; k < length && whole; ++k) {
            const auto b = static_cast<uint8_t>(in[i + k]);
            whole = (b & 0xC0) == 0x80;
            ch = (ch << 6) | (b & 0x3F);
        }
        const std::string_view near =
            whole && !cp437_from_unicode(ch) ? nearest_ascii(ch) : std::string_view();
        if (near.empty())
            out.append(in, i, whole ? length : 1);
        else
            out += near;
        i += whole ? length : 1;
    }
    vterm_input_write(vt_, out.data(), out.size());
}

void ChildScreen::resize(int rows) {
    rows = std::clamp(rows, 1, screen_rows);
    if (rows == rows_) return;
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    if (rows < rows_ && pos.row >= rows) {
        // Line feeds on the bottom row scroll the whole terminal up, then the cursor goes back
        // to its line where it now stands.
        char place[32];
        int n = std::snprintf(place, sizeof place, "\x1b[%d;%dH", rows_, pos.col + 1);
        vterm_input_write(vt_, place, static_cast<size_t>(n));
        for (int i = 0; i <= pos.row - rows; ++i) vterm_input_write(vt_, "\n", 1);
        n = std::snprintf(place, sizeof place, "\x1b[%d;%dH", rows, pos.col + 1);
        vterm_input_write(vt_, place, static_cast<size_t>(n));
    }
    vterm_set_size(vt_, rows, screen_columns);
    rows_ = rows;
    changed_ = true;
}

bool ChildScreen::take_changed() {
    const bool c = changed_;
    changed_ = false;
    return c;
}

int ChildScreen::take_bells() {
    const int b = bells_;
    bells_ = 0;
    return b;
}

std::string ChildScreen::take_replies() {
    std::string r;
    r.swap(replies_);
    return r;
}

uint8_t ChildScreen::pen_attribute(uint8_t old) const {
    VTermValue fg{}, bg{}, bold{}, blink{}, reverse{};
    vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &fg);
    vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &bg);
    vterm_state_get_penattr(state_, VTERM_ATTR_BOLD, &bold);
    vterm_state_get_penattr(state_, VTERM_ATTR_BLINK, &blink);
    vterm_state_get_penattr(state_, VTERM_ATTR_REVERSE, &reverse);

    const bool fg_default = VTERM_COLOR_IS_DEFAULT_FG(&fg.color);
    const bool bg_default = VTERM_COLOR_IS_DEFAULT_BG(&bg.color);
    // What the child leaves at its default is what the cell already has.
    int foreground = fg_default ? (old & 0x0F) : adapter_colour(fg.color);
    int background = bg_default ? ((old >> 4) & 0x07) : (adapter_colour(bg.color) & 0x07);
    if (bold.boolean) foreground |= 0x08;
    if (reverse.boolean) {
        const int f = foreground;
        foreground = background;
        background = f & 0x07;
    }
    const bool plain =
        fg_default && bg_default && !bold.boolean && !reverse.boolean && !blink.boolean;
    const bool blinking = blink.boolean || (plain && (old & 0x80));
    return static_cast<uint8_t>((blinking ? 0x80 : 0) | (background << 4) | foreground);
}

void ChildScreen::put(int row, int col, uint8_t ch) {
    if (row < 0 || row >= rows_ || col < 0 || col >= screen_columns) return;
    Cell& cell = screen_.at(row + 1, col + 1);
    cell = Cell{ch, pen_attribute(cell.attr)};
    changed_ = true;
}

void ChildScreen::erase(int row, int col) {
    put(row, col, ' ');
}

}  // namespace novex
