// `ncurses_peer SCREENS [--default-black]`: the bench's peer for the screen bytes. It draws the
// screens of a session one after another through ncurses, so that ncurses' own optimiser decides
// what to send: the first at once, each next one when a byte arrives on standard input; after the
// last, one more byte ends it.
//
// SCREENS holds each screen as 80 x 25 cells of five bytes (the character's Unicode code point,
// four bytes little-endian, then the PC attribute), then the cursor's row, column, visibility and
// first and last scan line, one byte each. On a terminal without colours the cells are expected in
// the form that terminal shows them (lower_bound.h, shown_form): a coloured background as reverse
// video, a bright foreground as bold, foreground 1 as underline, bit 7 as blink. --default-black:
// the terminal's default background is black, so white on black is drawn in its default colours.
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int height = 25, width = 80;
constexpr int cell_size = 5;
constexpr size_t screen_size = height * width * cell_size + 5;

int ansi(int pc) {
    return ((pc & 1) << 2) | (pc & 2) | ((pc >> 2) & 1);
}

class Painter {
  public:
    explicit Painter(bool default_black) : default_black_(default_black) {
        colours_ = has_colors();
        if (colours_) {
            start_color();
            if (!default_black_) use_default_colors();
        }
        const char* ss = tigetstr("Ss");
        if (ss != nullptr && ss != reinterpret_cast<char*>(-1)) shape_ = ss;
    }

    void draw(const unsigned char* s) {
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                const unsigned char* cell_bytes = s + (r * width + c) * cell_size;
                const unsigned long code = cell_bytes[0] | (cell_bytes[1] << 8) |
                                           (cell_bytes[2] << 16) |
                                           (static_cast<unsigned long>(cell_bytes[3]) << 24);
                const unsigned char at = cell_bytes[4];
                wchar_t text[2] = {static_cast<wchar_t>(code < 32 ? L' ' : code), 0};
                attr_t attrs = A_NORMAL;
                short pair = 0;
                look(at, attrs, pair);
                cchar_t cell;
                setcchar(&cell, text, attrs, pair, nullptr);
                mvwadd_wch(stdscr, r, c, &cell);
            }
        }
        const unsigned char* cursor = s + height * width * cell_size;
        const int row = cursor[0], column = cursor[1] > width ? width : cursor[1];
        const bool visible = cursor[2] != 0;
        wmove(stdscr, row - 1, column - 1);
        wrefresh(stdscr);
        if (visible != visible_) curs_set(visible ? 1 : 0);
        visible_ = visible;
        const int shape = cursor[3] * 8 + cursor[4];
        if (visible && shape != shape_now_ && !shape_.empty()) {
            putp(tiparm(shape_.c_str(), cursor[3] < 4 ? 2 : 4));
            std::fflush(stdout);
        }
        if (visible) shape_now_ = shape;
    }

  private:
    void look(unsigned char at, attr_t& attrs, short& pair) {
        if (at & 0x80) attrs |= A_BLINK;
        if (!colours_) {
            if (at & 0x70) attrs |= A_REVERSE;
            if (at & 0x08) attrs |= A_BOLD;
            if ((at & 0x07) == 1) attrs |= A_UNDERLINE;
            return;
        }
        int fg = ansi(at & 7);
        if (at & 8) {
            if (COLORS >= 16)
                fg += 8;
            else
                attrs |= A_BOLD;
        }
        const int bg = ansi((at >> 4) & 7);
        if (default_black_ && fg == 7 && bg == 0) return;  // the terminal's own colours
        const int key = fg * 8 + bg;
        auto found = pairs_.find(key);
        if (found == pairs_.end()) {
            const short next = static_cast<short>(pairs_.size() + 1);
            init_pair(next, static_cast<short>(fg), static_cast<short>(bg));
            found = pairs_.emplace(key, next).first;
        }
        pair = found->second;
    }

    bool default_black_;
    bool colours_ = false;
    bool visible_ = true;  // as ncurses starts
    int shape_now_ = -1;
    std::string shape_;
    std::map<int, short> pairs_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ncurses_peer SCREENS [--default-black]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.empty() || all.size() % screen_size != 0) {
        std::fprintf(stderr, "ncurses_peer: %s holds no screens\n", argv[1]);
        return 2;
    }
    const bool default_black = argc > 2 && std::strcmp(argv[2], "--default-black") == 0;
    std::setlocale(LC_ALL, "");
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) return 1;
    raw();
    noecho();
    nonl();
    idlok(stdscr, TRUE);
    idcok(stdscr, TRUE);
    Painter painter(default_black);
    const auto* bytes = reinterpret_cast<const unsigned char*>(all.data());
    for (size_t at = 0; at < all.size(); at += screen_size) {
        painter.draw(bytes + at);
        char key;
        if (::read(0, &key, 1) != 1) break;
    }
    endwin();
    delscreen(screen);
    return 0;
}
