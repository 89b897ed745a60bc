/* `ncurses_peer SCREENS [--default-black]`: the bench's peer for the screen bytes and the memory.
 * It draws the screens of a session one after another through ncurses, so that ncurses' own
 * optimiser decides what to send: the first at once, each next one when a byte arrives on
 * standard input; after the last, one more byte ends it. Plain C and one screen in memory at a
 * time, so that its memory is ncurses' own.
 *
 * SCREENS holds each screen as 80 x 25 cells of five bytes (the character's Unicode code point,
 * four bytes little-endian, then the PC attribute), then the cursor's row, column, visibility and
 * first and last scan line, one byte each. On a terminal without colours the cells are expected
 * in the form that terminal shows them (lower_bound.h, shown_form): a coloured background as
 * reverse video, a bright foreground as bold, foreground 1 as underline, bit 7 as blink.
 * --default-black: the terminal's default background is black, so white on black is drawn in
 * its default colours. */
#define _XOPEN_SOURCE_EXTENDED 1
#define NCURSES_NOMACROS
#include <curses.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <term.h>
#include <unistd.h>

enum { height = 25, width = 80, cell_size = 5, screen_size = height * width * cell_size + 5 };

static int colours, default_black, cursor_shown = 1, shape_now = -1;
static const char* shape_string;
static short pair_of[16 * 8]; /* by foreground * 8 + background; 0: none made yet */
static short pairs_made;

static int ansi(int pc) {
    return ((pc & 1) << 2) | (pc & 2) | ((pc >> 2) & 1);
}

static void look(unsigned char at, attr_t* attrs, short* pair) {
    *attrs = (at & 0x80) ? A_BLINK : A_NORMAL;
    *pair = 0;
    if (!colours) {
        if (at & 0x70) *attrs |= A_REVERSE;
        if (at & 0x08) *attrs |= A_BOLD;
        if ((at & 0x07) == 1) *attrs |= A_UNDERLINE;
        return;
    }
    int fg = ansi(at & 7);
    if (at & 8) {
        if (COLORS >= 16)
            fg += 8;
        else
            *attrs |= A_BOLD;
    }
    const int bg = ansi((at >> 4) & 7);
    if (default_black && fg == 7 && bg == 0) return; /* the terminal's own colours */
    short* made = &pair_of[fg * 8 + bg];
    if (*made == 0) {
        *made = ++pairs_made;
        init_pair(*made, (short)fg, (short)bg);
    }
    *pair = *made;
}

static void draw(const unsigned char* s) {
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const unsigned char* b = s + (r * width + c) * cell_size;
            const unsigned long code =
                b[0] | (b[1] << 8) | ((unsigned long)b[2] << 16) | ((unsigned long)b[3] << 24);
            wchar_t text[2] = {code < 32 ? L' ' : (wchar_t)code, 0};
            attr_t attrs;
            short pair;
            look(b[4], &attrs, &pair);
            cchar_t cell;
            setcchar(&cell, text, attrs, pair, NULL);
            mvwadd_wch(stdscr, r, c, &cell);
        }
    }
    const unsigned char* cursor = s + height * width * cell_size;
    const int column = cursor[1] > width ? width : cursor[1];
    const int visible = cursor[2] != 0;
    wmove(stdscr, cursor[0] - 1, column - 1);
    wrefresh(stdscr);
    if (visible != cursor_shown) curs_set(visible ? 1 : 0);
    cursor_shown = visible;
    const int shape = cursor[3] * 8 + cursor[4];
    if (visible && shape != shape_now && shape_string != NULL) {
        putp(tiparm(shape_string, cursor[3] < 4 ? 2 : 4));
        fflush(stdout);
    }
    if (visible) shape_now = shape;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: ncurses_peer SCREENS [--default-black]\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (in == NULL) {
        fprintf(stderr, "ncurses_peer: cannot read %s\n", argv[1]);
        return 2;
    }
    default_black = argc > 2 && strcmp(argv[2], "--default-black") == 0;
    setlocale(LC_ALL, "");
    SCREEN* screen = newterm(NULL, stdout, stdin);
    if (screen == NULL) return 1;
    raw();
    noecho();
    nonl();
    idlok(stdscr, TRUE);
    idcok(stdscr, TRUE);
    colours = has_colors();
    if (colours) {
        start_color();
        if (!default_black) use_default_colors();
    }
    const char* ss = tigetstr("Ss");
    if (ss != NULL && ss != (const char*)-1) shape_string = ss;
    static unsigned char one[screen_size];
    while (fread(one, 1, sizeof one, in) == sizeof one) {
        draw(one);
        char key;
        if (read(0, &key, 1) != 1) break;
    }
    fclose(in);
    endwin();
    delscreen(screen);
    return 0;
}
