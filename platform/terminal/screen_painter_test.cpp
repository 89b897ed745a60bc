#include "platform/terminal/screen_painter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace novex {
namespace {

ScreenState blank_screen() {
    ScreenState s;
    s.cells.fill(Cell{' ', 0x07});
    return s;
}

using Change = std::function<void(ScreenState&)>;

Change letter(int row, int column, char ch, uint8_t a) {
    return [=](ScreenState& s) { s.at(row, column) = Cell{uint8_t(ch), a}; };
}
Change row_of(int row, uint8_t ch, uint8_t a, int from = 1, int to = 80) {
    return [=](ScreenState& s) {
        for (int c = from; c <= to; ++c) s.at(row, c) = Cell{ch, a};
    };
}

// What the painter gives for the last of a few changes, each painted in turn on a blank
// screen: the exact bytes, for the rules that depend on the terminal's kind.
TEST(ScreenPainter, BytesForTheLastChange) {
    struct Case {
        const char* what;
        const char* term;
        std::vector<Change> changes;
        std::string bytes;
        bool black = false;             // the terminal reported its default background as colour 0
        bool repeats = true;            // the terminal has shown that it honours the repeat string
        const char* version = nullptr;  // its answer to XTVERSION
        bool utf8 = true;
    };
    const Case cases[] = {
        {"autowrap off by DECAWM: the cursor stays in column 80",
         "tmux-256color",
         {letter(21, 80, 'Q', 0x07), letter(21, 79, 'R', 0x07)},
         "\bR"},
        {"autowrap off by rmam: the cursor stays in column 80",
         "xterm-256color",
         {letter(21, 80, 'Q', 0x07), letter(21, 79, 'R', 0x07)},
         "\bR"},
        {"autowrap may be on: the next move is absolute",
         "novex-unknown-term",
         {letter(21, 80, 'Q', 0x07), letter(21, 79, 'R', 0x07)},
         "\033[21;79HR"},
        {"the bottom-right cell by an insert",
         "novex-unknown-term",
         {letter(12, 40, 'x', 0x07), letter(25, 80, '#', 0x07)},
         "\033[25;79H#\b\033[@ "},
        {"line drawing not repeated",
         "xterm-256color",
         {letter(2, 7, 'x', 0x07), row_of(2, 205, 0x07, 1, 6)},
         "\r" + std::string(6 * 0, ' ') +
             [] {
                 std::string s;
                 for (int i = 0; i < 6; ++i) s += "\xe2\x95\x90";
                 return s;
             }()},
        {"ASCII repeated",
         "xterm-256color",
         {letter(2, 21, 'x', 0x07), row_of(2, '=', 0x07, 1, 20)},
         "\r=\033[19b"},
        {"a character beyond ASCII not repeated",
         "xterm-256color",
         {letter(2, 7, 'x', 0x07), row_of(2, 130, 0x07, 1, 6)},
         "\r" +
             [] {
                 std::string s;
                 for (int i = 0; i < 6; ++i) s += "\xc3\xa9";
                 return s;
             }()},
        {"without UTF-8: the line-drawing set, not repeated",
         "xterm-256color",
         {letter(2, 7, 'x', 0x07), row_of(2, 205, 0x07, 1, 6)},
         "\r\033(0qqqqqq",
         false,
         true,
         nullptr,
         false},
        {"without UTF-8: ASCII repeated",
         "xterm-256color",
         {letter(2, 21, 'x', 0x07), row_of(2, '-', 0x07, 1, 20)},
         "\r-\033[19b",
         false,
         true,
         nullptr,
         false},
        {"the built-in description: no repeat",
         "novex-unknown-term",
         {letter(2, 21, 'x', 0x07), row_of(2, '=', 0x07, 1, 20)},
         "\r" + std::string(20, '=')},
        {"ASCII written out where the repeat was not shown honoured",
         "xterm-256color",
         {letter(2, 21, 'x', 0x07), row_of(2, '=', 0x07, 1, 20)},
         "\r" + std::string(20, '='),
         false,
         false},
        {"monochrome: a hot letter on a bar, its blanks untouched",
         "vt220",
         {row_of(3, ' ', 0x1F), letter(3, 6, 'D', 0x1C)},
         "\033[74D\033[4;1mD"},
        {"monochrome: a blank on blue cannot be erased",
         "vt220",
         {letter(12, 40, 'x', 0x07), row_of(3, ' ', 0x1F)},
         "\033[9A\r\033[7m" + std::string(80, ' ')},
        {"monochrome: blanks on black are erased",
         "vt220",
         {row_of(3, ' ', 0x1F), row_of(3, ' ', 0x0E)},
         "\r\033[0m\033[K"},
        {"no colour erase: a blank row painted",
         "screen-256color",
         {row_of(3, ' ', 0x1F), row_of(3, ' ', 0x0E)},
         "\r\033[93;40m" + std::string(80, ' ')},
        {"no colour erase, default background black: erased",
         "screen-256color",
         {row_of(3, ' ', 0x1F), row_of(3, ' ', 0x0E)},
         "\r\033[37;40m\033[K",
         true},
        {"no colour erase: a blank changed only in its foreground not sent",
         "screen-256color",
         {row_of(3, ' ', 0x1F), row_of(3, ' ', 0x1E, 1, 40)},
         ""},
        {"tmux known by its version: erased in colour",
         "tmux-256color",
         {letter(12, 40, 'x', 0x07), row_of(3, ' ', 0x1F)},
         "\033[3d\r\033[97;44m\033[K",
         false,
         true,
         "tmux 3.3a"},
        {"no ech: blanks from the row's start erased back to it",
         "vt100",
         {row_of(8, 'W', 0x0F), row_of(8, ' ', 0x07, 1, 52)},
         "\033[8;52H\033[0m\033[1K\033[25;80H"},
        {"another terminal's version: blanks painted",
         "tmux-256color",
         {letter(12, 40, 'x', 0x07), row_of(3, ' ', 0x1F)},
         "\033[3d\r\033[97;44m" + std::string(80, ' '),
         false,
         true,
         "XTerm(379)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenPainter painter(TerminalCaps::load(c.term), c.utf8, 25, 80);
        TerminalReplies replies;
        if (c.repeats) replies.cursor_position = std::array<int, 2>{1, 4};
        if (c.version) replies.version = c.version;
        painter.take_replies(replies);
        painter.set_default_background_black(c.black);
        ScreenState s = blank_screen();
        painter.start();
        painter.paint(s);
        std::string last;
        for (const Change& change : c.changes) {
            change(s);
            last = painter.paint(s);
        }
        EXPECT_EQ(last, c.bytes);
    }
}

}  // namespace
}  // namespace novex
