#include "platform/terminal/terminal_display.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/testing/screen_compare.h"
#include "platform/testing/vterm_screen.h"

namespace novex {
namespace {

using testing::attr;
using testing::ExpectedScreen;
using testing::SameCells;
using testing::VtermScreen;

// A display writing into memory, and a terminal in memory reading what it wrote.
struct Rig {
    int fd = memfd_create("display", MFD_CLOEXEC);
    off_t taken = 0;
    TerminalDisplay display;
    VtermScreen vt;

    // `repeats`: the terminal honours the repeat string (libvterm does); otherwise it is
    // taken out before the terminal reads it. The start-up query goes to the terminal and its
    // answers back to the display, as the keyboard carries them.
    Rig(const std::string& term, bool utf8, int rows = 25, int columns = 80, bool repeats = true)
        : display(fd, rows, columns, TerminalOptions{term, utf8}), vt(rows, columns) {
        vt.set_utf8(utf8);
        std::string answers;
        vt.on_output([](const char* s, size_t len,
                        void* user) { static_cast<std::string*>(user)->append(s, len); },
                     &answers);
        std::string query = display.startup_query();
        if (!repeats)
            for (size_t at; (at = query.find("\033[2b")) != std::string::npos;) query.erase(at, 5);
        vt.feed(query);
        vt.on_output(nullptr, nullptr);
        KeyDecoder decoder;
        decoder.expect_position_report(true);
        decoder.feed(answers, 0);
        while (decoder.next(ticks_per_second)) {
        }
        display.take_replies(decoder.take_replies());
    }
    ~Rig() { close(fd); }

    // The bytes written since the last call, also fed to the terminal.
    std::string take() {
        std::string out;
        char buf[8192];
        ssize_t n;
        while ((n = pread(fd, buf, sizeof buf, taken)) > 0) {
            out.append(buf, static_cast<size_t>(n));
            taken += n;
        }
        vt.feed(out);
        return out;
    }
    std::string present(const ScreenState& s) {
        display.present(s);
        return take();
    }
    void resize(int rows, int columns) {
        vt.resize(rows, columns);
        display.resize(rows, columns);
    }
};

std::string cp(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes) s += static_cast<char>(c);
    return s;
}

// The screens of the editor's start-up and menu, and their steps, as models.
ScreenState black() {
    ScreenState s;
    s.cells.fill(Cell{' ', 0x07});
    return s;
}

ScreenState loading() {
    ExpectedScreen e(0x07);
    e.text(10, 27, "LOADING NOVEX VERSION 2.93", attr(14, 0));
    e.s.row = 11;
    return e.s;
}

ScreenState title_box() {
    ExpectedScreen e(attr(14, 0));
    e.text(8, 20, cp({201}) + std::string(38, char(205)) + cp({187}), attr(14, 4));
    for (int r = 9; r <= 12; ++r)
        e.text(r, 20, cp({186}) + std::string(38, ' ') + cp({186}), attr(14, 4));
    e.text(13, 20, cp({200}) + std::string(38, char(205)) + cp({188}), attr(14, 4));
    e.text(9, 31, "NOVEX VERSION 2.93", attr(11, 4));
    e.s.row = 14;
    return e.s;
}

ScreenState menu() {
    ExpectedScreen e(attr(15, 1));
    e.text(3, 5, "YOUR CALL SIGN: ", attr(15, 1)).text(3, 28, "ORIGIN CALL SIGN: ", attr(15, 1));
    e.text(3, 54, "PRIORITY: ", attr(15, 1)).text(3, 68, "HANDLING: ", attr(15, 1));
    e.text(4, 5, "DATE: ", attr(15, 1)).text(4, 28, "UTC TIME: ", attr(15, 1));
    e.text(4, 54, "MESSAGE NUMBER: ", attr(15, 1));
    e.text(23, 1, std::string(32, ' ') + "NOVEX VERSION 2.93" + std::string(30, ' '), attr(15, 4));
    e.text(1, 1, std::string(32, ' ') + "NOVEX EDITOR MENU" + std::string(31, ' '), attr(14, 4));
    for (int r = 5; r <= 21; ++r)
        e.text(r, 1, std::string(75, ' ') + cp({176, 219, 219, 219, 219}), attr(3, 0));
    e.text(22, 1,
           "     DOS SHELL      HELP     ENTER MESSAGE      EXIT      PRINT MESSAGE FILE    ",
           attr(15, 1));
    for (int c : {6, 21, 30, 50, 59}) e.s.at(22, c).attr = attr(12, 1);
    e.text(21, 1, "ENTER YOUR COMMAND: ", attr(14, 0));
    e.s.row = 21;
    e.s.column = 21;
    e.s.cursor_visible = true;
    e.s.start_line = e.s.stop_line = 7;
    return e.s;
}

struct Step {
    const char* what;
    std::function<void(ScreenState&)> change;
};

const std::vector<Step>& steps() {
    static const std::vector<Step> all = {
        {"black screen, cursor hidden", [](ScreenState& s) { s = black(); }},
        {"loading line", [](ScreenState& s) { s = loading(); }},
        {"title box", [](ScreenState& s) { s = title_box(); }},
        {"menu screen", [](ScreenState& s) { s = menu(); }},
        {"a typed letter",
         [](ScreenState& s) {
             s.at(21, 21) = Cell{'E', attr(14, 0)};
             s.column = 22;
         }},
        {"insert cursor", [](ScreenState& s) { s.insert_shape = true; }},
        {"letters typed apart",
         [](ScreenState& s) {
             s.insert_shape = false;
             s.at(21, 23) = Cell{'X', attr(14, 0)};
             s.at(21, 30) = Cell{'Y', attr(14, 0)};
             s.at(3, 21) = Cell{'Z', attr(15, 1)};
             s.column = 31;
         }},
        {"warning line",
         [](ScreenState& s) {
             const std::string w = "YOU PRESSED ENTER WITHOUT ANY COMMAND!  TRY AGAIN...";
             for (size_t i = 0; i < w.size(); ++i)
                 s.at(8, 1 + static_cast<int>(i)) = Cell{uint8_t(w[i]), attr(15, 0)};
             s.cursor_visible = false;
         }},
        {"blinking, bright and dark colours side by side",
         [](ScreenState& s) {
             const uint8_t attrs[] = {0x8C, 0xF0, 0x70, 0x0F, 0x07, 0x87, 0x19, 0x6E, 0x08, 0x80};
             for (int i = 0; i < 30; ++i)
                 s.at(12, 10 + i) = Cell{uint8_t('a' + i % 26), attrs[i % 10]};
         }},
        {"last column, row 25, wrap pending",
         [](ScreenState& s) {
             s.at(1, 80) = Cell{'!', 0x4F};
             s.at(25, 80) = Cell{'#', 0x2E};
             s.at(25, 1) = Cell{'$', 0x2E};
             s.row = 2;
             s.column = 81;
             s.cursor_visible = true;
         }},
        {"rows 1 to 24 scrolled up",
         [](ScreenState& s) {
             std::copy(s.cells.begin() + 80, s.cells.begin() + 24 * 80, s.cells.begin());
             std::fill(s.cells.begin() + 23 * 80, s.cells.begin() + 24 * 80, Cell{' ', 0x1F});
             s.row = 24;
             s.column = 1;
         }},
        {"every character",
         [](ScreenState& s) {
             for (int code = 1; code < 256; ++code)
                 s.at(2 + code / 80, 1 + code % 80) = Cell{uint8_t(code), 0x1E};
         }},
        {"blue screen",
         [](ScreenState& s) {
             s.cells.fill(Cell{' ', 0x1F});
         }},
    };
    return all;
}

struct Terminal {
    const char* term;
    bool utf8;
};

class DisplayOn : public ::testing::TestWithParam<Terminal> {};

// Each step drawn on the terminal leaves exactly the model on it: cells, colours and cursor
// (where blanks are painted, not erased, what can be seen of a blank).
TEST_P(DisplayOn, EveryStepLeavesTheModelOnTheTerminal) {
    Rig rig(GetParam().term, GetParam().utf8);
    const bool blanks_painted =
        !rig.display.caps().erase_in_color && rig.display.caps().colors >= 8;
    ScreenState model;
    for (const Step& step : steps()) {
        SCOPED_TRACE(step.what);
        step.change(model);
        rig.present(model);
        EXPECT_TRUE(blanks_painted ? testing::SameLook(rig.vt.state(), model)
                                   : SameCells(rig.vt.state(), model));
        const testing::TerminalCursor cur = rig.vt.cursor();
        // A terminal that cannot hide its cursor (ansi) shows it all the time.
        if (!rig.display.caps().civis.empty()) {
            EXPECT_EQ(cur.visible, model.cursor_visible);
        }
        if (model.cursor_visible) {
            EXPECT_EQ(cur.row, model.row);
            EXPECT_EQ(cur.column, std::min(model.column, 80));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, DisplayOn,
                         ::testing::Values(Terminal{"xterm-256color", true},
                                           Terminal{"xterm", true},   // 8 colours
                                           Terminal{"screen", true},  // no erase in colour
                                           Terminal{"linux", true},
                                           // autowrap off by DECAWM, not by its description
                                           Terminal{"tmux-256color", true},
                                           // autowrap on, wrapping at once: no rmam, no xenl
                                           Terminal{"ansi", true},
                                           // the built-in description
                                           Terminal{"novex-unknown-term", true}),
                         [](const auto& info) {
                             std::string n = info.param.term;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

TEST(Display, WhatChangedLittleCostsLittle) {
    Rig rig("xterm-256color", true);
    ScreenState s = menu();
    rig.present(s);

    // Nothing changed: nothing sent.
    EXPECT_EQ(rig.present(s), "");

    // Letters typed at the prompt cost themselves only: drawing ended at the cursor in the
    // prompt's colours, and the cursor moves with each letter.
    for (char letter : std::string("EX")) {
        s.at(21, s.column) = Cell{uint8_t(letter), attr(14, 0)};
        ++s.column;
        EXPECT_EQ(rig.present(s), std::string(1, letter));
    }

    // One character elsewhere in the same colours, cursor hidden: a cursor address and the
    // character.
    s.cursor_visible = false;
    rig.present(s);
    s.at(12, 40) = Cell{'Q', attr(14, 0)};
    EXPECT_LE(rig.present(s).size(), 9u);
    EXPECT_TRUE(SameCells(rig.vt.state(), s));

    // Rows 1 to 24 scrolled up by one: the terminal scrolls them too.
    std::copy(s.cells.begin() + 80, s.cells.begin() + 24 * 80, s.cells.begin());
    std::fill(s.cells.begin() + 23 * 80, s.cells.begin() + 24 * 80, Cell{' ', 0x1F});
    EXPECT_LE(rig.present(s).size(), 40u);
    EXPECT_TRUE(SameCells(rig.vt.state(), s));
}

TEST(Display, MenuScreenFromTheTitleBoxIsCompact) {
    Rig rig("xterm-256color", true);
    rig.present(title_box());
    const std::string bytes = rig.present(menu());
    EXPECT_TRUE(SameCells(rig.vt.state(), menu()));
    // The menu screen has 2000 cells, most of them in long runs of one colour.
    EXPECT_LT(bytes.size(), 1000u);
}

// Colour numbers become the terminal's colours: the adapter's order (blue in bit 0) swapped to
// ANSI's, bright foregrounds as colours 8-15 or bold, blink as blink, black always explicit.
TEST(Display, ColoursAsTheTerminalHasThem) {
    struct Case {
        uint8_t attr;
        int fg256, fg8;  // foreground index with 16+ colours, and with 8
        bool bold8;
        int bg;
        bool blink;
    };
    const Case cases[] = {
        {0x1F, 15, 7, true, 4, false},  // bright white on blue
        {0x4E, 11, 3, true, 1, false},  // yellow on red
        {0x03, 6, 6, false, 0, false},  // cyan on black
        {0x8C, 9, 1, true, 0, true},    // blinking light red on black
        {0x61, 4, 4, false, 3, false},  // blue on brown
        {0x70, 0, 0, false, 7, false},  // black on white
        {0x08, 8, 0, true, 0, false},   // grey on black
        {0xA5, 5, 5, false, 2, true},   // blinking magenta on green
    };
    for (bool sixteen : {true, false}) {
        Rig rig(sixteen ? "xterm-256color" : "xterm", true);
        ScreenState s = black();
        for (size_t i = 0; i < std::size(cases); ++i)
            s.at(1, 1 + static_cast<int>(i)) = Cell{'X', cases[i].attr};
        rig.present(s);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(::testing::Message() << "attr " << int(c.attr) << " on "
                                              << (sixteen ? "16+" : "8") << " colours");
            const VTermScreenCell cell = rig.vt.raw_cell(1, 1 + static_cast<int>(i));
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg));
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg));  // never the default, not even black
            EXPECT_EQ(cell.fg.indexed.idx, sixteen ? c.fg256 : c.fg8);
            EXPECT_EQ(cell.attrs.bold, sixteen ? false : c.bold8);
            EXPECT_EQ(cell.bg.indexed.idx, c.bg);
            EXPECT_EQ(cell.attrs.blink, c.blink);
        }
    }
}

// Without UTF-8 the boxes come from the line-drawing set (double lines as single ones) and the
// other characters as their nearest ASCII.
TEST(Display, WithoutUtf8LinesComeFromTheLineDrawingSet) {
    Rig rig("xterm-256color", false);
    ScreenState s = title_box();
    s.at(20, 1) = Cell{130, 0x07};  // é
    s.at(20, 2) = Cell{177, 0x07};  // ▒
    s.at(20, 3) = Cell{'A', 0x07};
    s.at(20, 4) = Cell{196, 0x07};  // ─
    rig.present(s);

    ScreenState expected = s;
    const auto single = [&](int r, int c, int code) { expected.at(r, c).ch = uint8_t(code); };
    single(8, 20, 218);
    single(8, 59, 191);
    single(13, 20, 192);
    single(13, 59, 217);
    for (int c = 21; c <= 58; ++c) single(8, c, 196), single(13, c, 196);
    for (int r = 9; r <= 12; ++r) single(r, 20, 179), single(r, 59, 179);
    single(20, 1, 'e');
    EXPECT_TRUE(SameCells(rig.vt.state(), expected));
}

// Normal cursor, insert cursor: the terminal's shapes, never the same for both.
TEST(Display, CursorShapes) {
    struct Case {
        int start, stop;
        bool insert;
        int shape;
        bool blink;
    };
    const Case cases[] = {
        {7, 7, false, VTERM_PROP_CURSORSHAPE_UNDERLINE, false},
        {6, 7, false, VTERM_PROP_CURSORSHAPE_UNDERLINE, false},
        {7, 7, true, VTERM_PROP_CURSORSHAPE_BLOCK, false},
        {0, 7, false, VTERM_PROP_CURSORSHAPE_BLOCK, false},
        {0, 7, true, VTERM_PROP_CURSORSHAPE_UNDERLINE, false},
        {7, 7, false, VTERM_PROP_CURSORSHAPE_UNDERLINE, false},
    };
    Rig rig("xterm-256color", true);
    ScreenState s = menu();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << ".." << c.stop << " insert " << c.insert);
        s.start_line = c.start;
        s.stop_line = c.stop;
        s.insert_shape = c.insert;
        rig.present(s);
        EXPECT_EQ(rig.vt.cursor().shape, c.shape);
        EXPECT_EQ(rig.vt.cursor().blink, c.blink);
    }
}

// 80 x 24 is enough: row 25 is simply not shown.
TEST(Display, TwentyFourRowsShowAllButRow25) {
    Rig rig("xterm-256color", true, 24, 80);
    ScreenState s = menu();
    s.at(25, 1) = Cell{'Z', 0x4E};
    rig.present(s);
    ScreenState expected = s;
    for (int c = 1; c <= 80; ++c) expected.at(25, c) = Cell{' ', 0x07};
    EXPECT_TRUE(SameCells(rig.vt.state(), expected));
}

// A larger terminal shows the screen at its top left and stays black around it.
TEST(Display, LargerTerminalStaysBlackAroundTheScreen) {
    Rig rig("xterm-256color", true, 30, 100);
    ScreenState s = menu();
    rig.present(title_box());
    rig.present(s);
    EXPECT_TRUE(SameCells(rig.vt.state(), s));
    for (auto [r, c] : {std::pair{1, 81}, {12, 100}, {26, 1}, {30, 100}}) {
        const VTermScreenCell cell = rig.vt.raw_cell(r, c);
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || cell.bg.indexed.idx == 0)
            << r << "," << c;
    }
}

// Too small: one plain notice until the terminal is large enough, then the whole screen.
TEST(Display, TooSmallShowsANoticeUntilResized) {
    Rig rig("xterm-256color", true, 20, 70);
    rig.present(menu());
    const std::string first_row = testing::row_text(rig.vt.state(), 1);
    EXPECT_EQ(first_row.substr(0, 45), "Please make this terminal at least 80 columns");
    EXPECT_FALSE(rig.vt.cursor().visible);
    // Drawing goes on in the model only.
    ScreenState s = menu();
    s.at(21, 21) = Cell{'H', attr(14, 0)};
    s.column = 22;
    EXPECT_EQ(rig.present(s), "");

    rig.resize(25, 80);
    rig.take();
    EXPECT_TRUE(SameCells(rig.vt.state(), s));
    EXPECT_TRUE(rig.vt.cursor().visible);
    EXPECT_EQ(rig.vt.cursor().column, 22);

    rig.resize(23, 80);
    rig.take();
    EXPECT_EQ(testing::row_text(rig.vt.state(), 1).substr(0, 6), "Please");
}

// The terminal given back: default colours, visible cursor, autowrap on, the screen as it was
// and the cursor where the model has it; the fixed emergency sequence gives back the modes.
TEST(Display, RestoreGivesTheTerminalBack) {
    for (bool emergency : {false, true}) {
        SCOPED_TRACE(emergency ? "restore_sequence" : "restore");
        Rig rig("xterm-256color", true);
        ScreenState s = menu();
        s.cursor_visible = false;
        s.row = 23;
        s.column = 1;
        rig.present(s);
        if (emergency) {
            rig.vt.feed(rig.display.restore_sequence());
        } else {
            rig.display.restore();
            rig.take();
            EXPECT_EQ(rig.vt.cursor().row, 23);
            EXPECT_EQ(rig.vt.cursor().column, 1);
            // Below the cursor the terminal's own colours, for the shell.
            for (int r = 23; r <= 25; ++r)
                for (int c = 1; c <= 80; ++c) s.at(r, c) = Cell{' ', 0x07};
        }
        EXPECT_TRUE(SameCells(rig.vt.state(), s));
        EXPECT_TRUE(rig.vt.cursor().visible);
        rig.vt.feed("\033[24;1H" + std::string(81, 'w'));
        EXPECT_EQ(rig.vt.code_at(25, 1), 'w');  // wrapped: autowrap is on again
        const VTermScreenCell cell = rig.vt.raw_cell(24, 1);
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    }
}

// The cursor's shape given back as the terminal reported it (DECRQSS), libvterm's own report
// included; where none came, a steady block (DECSCUSR 0 is a blinking block in xterm,
// rxvt-unicode and GNU screen); none of it where neither the description nor the family has
// shapes.
TEST(Display, CursorStyleGivenBackAsFound) {
    struct Case {
        const char* term;
        std::optional<int> reported;  // nullopt: libvterm's own answer stands
        bool unanswered;
        const char* given_back;
    };
    const Case cases[] = {
        {"xterm-256color", 4, false, "\033[4 q"},
        {"xterm-256color", 1, false, "\033[1 q"},
        {"xterm-256color", std::nullopt, true, "\033[2 q"},
        {"tmux-256color", std::nullopt, true, "\033[2 q"},
        {"screen", std::nullopt, true, "\033[2 q"},
        {"rxvt-unicode-256color", std::nullopt, true, "\033[2 q"},
        {"vt220", std::nullopt, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.term << " " << c.reported.value_or(-1));
        Rig rig(c.term, true);
        EXPECT_EQ(rig.display.startup_query().find("\033P$q q\033\\") != std::string::npos,
                  *c.given_back != 0);
        if (c.reported || c.unanswered) {
            TerminalReplies replies;
            replies.cursor_style = c.reported;
            rig.display.take_replies(replies);
        }
        rig.present(menu());
        rig.display.restore();
        const std::string bytes = rig.take();
        EXPECT_NE(bytes.find(c.given_back), std::string::npos) << bytes;
        EXPECT_NE(rig.display.restore_sequence().find(c.given_back), std::string::npos);
        EXPECT_EQ(bytes.find("\033[0 q"), std::string::npos) << bytes;
        if (!*c.given_back) {
            EXPECT_EQ(bytes.find(" q"), std::string::npos) << bytes;
        }
    }
    // libvterm reports its own shape, a blinking block, and gets it back.
    Rig rig("xterm-256color", true);
    rig.present(menu());
    rig.display.restore();
    rig.take();
    EXPECT_EQ(rig.vt.cursor().shape, VTERM_PROP_CURSORSHAPE_BLOCK);
    EXPECT_TRUE(rig.vt.cursor().blink);
}

// The Linux console's own cursor sizes: a block as its full block, an underline as its
// underline, the insert shape told apart, and its own size again at the end.
TEST(Display, LinuxConsoleCursorSizes) {
    struct Case {
        int start, stop;
        bool insert;
        const char* size;
    };
    const Case cases[] = {
        {7, 7, false, "\033[?2c"},
        {0, 7, false, "\033[?6c"},
        {0, 7, true, "\033[?2c"},
        {7, 7, true, "\033[?6c"},
    };
    Rig rig("linux", true);
    ScreenState s = menu();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << ".." << c.stop << " insert " << c.insert);
        s.start_line = c.start;
        s.stop_line = c.stop;
        s.insert_shape = c.insert;
        const std::string bytes = rig.present(s);
        EXPECT_NE(bytes.find(c.size), std::string::npos) << bytes;
    }
    rig.display.restore();
    EXPECT_NE(rig.take().find("\033[?0c"), std::string::npos);
}

// The keypad stays numeric on every terminal (in application mode rxvt-unicode and the Linux
// console send Home as 7); the cursor keys' mode of the description is still set.
TEST(Display, KeypadLeftNumeric) {
    struct Case {
        const char* term;
        const char* cursor_keys;
    };
    for (const Case& c : {Case{"xterm-256color", "\033[?1h"}, Case{"rxvt-unicode-256color", ""},
                          Case{"linux", ""}, Case{"novex-unknown-term", "\033[?1h"}}) {
        SCOPED_TRACE(c.term);
        Rig rig(c.term, true);
        const std::string bytes = rig.present(menu());
        EXPECT_EQ(bytes.find("\033="), std::string::npos) << bytes;
        EXPECT_NE(bytes.find(c.cursor_keys), std::string::npos) << bytes;
    }
}

// The cheaper ways: each leaves exactly the model on the terminal, in no more bytes than the
// way it is there for.
TEST(Display, CheaperWaysLeaveTheModel) {
    struct Case {
        const char* what;
        std::function<void(ScreenState&)> change;
        size_t most;  // bytes
    };
    const uint8_t red = attr(12, 0);
    const Case cases[] = {
        // The shade row's 75 blanks in new colours, then its strip: a blank repeated
        // (" \033[74b") leaves the cursor where the strip goes, an erase would need a move.
        {"blanks repeated up to a change",
         [](ScreenState& s) {
             for (int c = 1; c <= 75; ++c) s.at(5, c) = Cell{' ', attr(11, 0)};
             s.at(5, 76) = Cell{'#', attr(11, 0)};
         },
         5 + 6 + 1 + 8},
        // Two cells one above the other: a line feed and a backspace between them.
        {"down by a line feed",
         [](ScreenState& s) {
             s.at(10, 40) = Cell{'a', attr(14, 0)};
             s.at(11, 40) = Cell{'b', attr(14, 0)};
         },
         8 + 5 + 1 + 2 + 1 + 8},
        // A prompt over a longer old one, with blanks after it in the prompt's colours: drawn
        // in reading order, the erase last, since that ends in the same colours at the cursor.
        {"prompt and its row in reading order",
         [red](ScreenState& s) {
             const std::string prompt = "Address Line 1 : ";
             for (int c = 1; c <= 52; ++c) s.at(5, c) = Cell{' ', red};
             for (size_t i = 0; i < prompt.size(); ++i)
                 s.at(5, 1 + static_cast<int>(i)) = Cell{uint8_t(prompt[i]), red};
             s.row = 5;
             s.column = 18;
         },
         1 + 17 + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig("xterm-256color", true);
        ScreenState s = menu();
        for (int col = 1; col <= 12; ++col) s.at(5, col) = Cell{uint8_t('a' + col), red};
        s.row = 5;
        s.column = 13;
        rig.present(s);
        c.change(s);
        const std::string bytes = rig.present(s);
        EXPECT_TRUE(SameCells(rig.vt.state(), s));
        EXPECT_EQ(rig.vt.cursor().row, s.row);
        EXPECT_EQ(rig.vt.cursor().column, s.column);
        EXPECT_LE(bytes.size(), c.most) << ::testing::PrintToString(bytes);
    }
}

// A terminal that ignores the repeat string though its description has it (rxvt-unicode under
// TERM=xterm-256color): the start-up probe shows it, and runs are written out.
TEST(Display, RepeatOnlyWhereTheTerminalShowedItHonoursIt) {
    for (const bool repeats : {true, false}) {
        SCOPED_TRACE(repeats ? "honoured" : "ignored");
        Rig rig("xterm-256color", true, 25, 80, repeats);
        ScreenState s = black();
        rig.present(s);
        for (int col = 10; col < 50; ++col) s.at(12, col) = Cell{'=', 0x1E};
        const std::string bytes = rig.present(s);
        EXPECT_EQ(bytes.find("\033[39b") != std::string::npos, repeats) << bytes;
        EXPECT_TRUE(SameCells(rig.vt.state(), s));
    }
}

// A terminal that cannot hide its cursor (vt100, ansi) has it parked in the bottom-right
// corner while the model hides it (the start-up screens), not beside what was drawn last.
TEST(Display, CursorThatCannotBeHiddenParkedOutOfTheWay) {
    for (const char* term : {"vt100", "ansi"}) {
        SCOPED_TRACE(term);
        Rig rig(term, true);
        ScreenState s = loading();
        s.cursor_visible = false;
        rig.present(s);
        EXPECT_EQ(rig.vt.cursor().row, 25);
        EXPECT_EQ(rig.vt.cursor().column, 80);
        s = title_box();
        s.cursor_visible = false;
        rig.present(s);
        EXPECT_EQ(rig.vt.cursor().row, 25);
        EXPECT_EQ(rig.vt.cursor().column, 80);
    }
}

// The cursor's colour: a dark one, or none answered (rxvt-unicode), set while the program runs
// to one that differs from black and from the terminal's background (xterm draws a cursor of
// its background's colour as nothing), and given back at the end; a light one left alone.
TEST(Display, CursorColourSeenOnEveryCell) {
    using Rgb = std::array<unsigned, 3>;
    const Rgb black{0, 0, 0}, white{0xffff, 0xffff, 0xffff}, grey{0xc000, 0xc000, 0xc000};
    struct Case {
        const char* what;
        std::optional<Rgb> cursor, background;
        const char* set;  // empty: nothing set
    };
    const Case cases[] = {
        {"xterm in black on white", black, white, "\033]12;rgb:c0/c0/c0\033\\"},
        {"dark blue on black", Rgb{0, 0, 0x8000}, black, "\033]12;rgb:ff/ff/ff\033\\"},
        {"xterm in white on black", white, black, ""},
        {"light grey", grey, white, ""},
        {"no answer at all", std::nullopt, std::nullopt, "\033]12;rgb:c0/c0/c0\033\\"},
        {"only the background, black", std::nullopt, black, "\033]12;rgb:ff/ff/ff\033\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig("xterm-256color", true);
        TerminalReplies replies;
        replies.cursor_colour = c.cursor;
        replies.background = c.background;
        rig.display.take_replies(replies);
        const bool set = *c.set != 0;
        const std::string drawn = rig.present(menu()) + rig.present(title_box());
        EXPECT_EQ(drawn.find("\033]12;"), set ? drawn.find(c.set) : std::string::npos) << drawn;
        EXPECT_NE(drawn.find(c.set), std::string::npos);
        rig.display.restore();
        const std::string given_back = rig.take();
        EXPECT_EQ(given_back.find("\033]112\033\\") != std::string::npos, set);
        EXPECT_EQ(rig.display.restore_sequence().find("\033]112") != std::string::npos, set);
    }
    // Without colours, or on the Linux console, nothing is asked.
    for (const char* term : {"vt220", "linux"}) {
        Rig rig(term, true);
        EXPECT_EQ(rig.display.startup_query().find("\033]12;?"), std::string::npos) << term;
    }
}

// Autowrap off where the family honours DECAWM though the description has no rmam, and on
// again at the end.
TEST(Display, AutowrapOffByFamily) {
    for (const char* term : {"tmux-256color", "screen", "screen-256color"}) {
        SCOPED_TRACE(term);
        Rig rig(term, true);
        EXPECT_NE(rig.present(menu()).find("\033[?7l"), std::string::npos);
        rig.display.restore();
        EXPECT_NE(rig.take().find("\033[?7h"), std::string::npos);
    }
}

// On a terminal without colours: a background other than black in reverse video, a bright
// foreground bold, coloured text on a coloured background underlined (not lines and blocks),
// blink as blink; a blank shows only its reverse video.
TEST(Display, MonochromeAttributes) {
    struct Case {
        uint8_t ch, attr;
        bool reverse, bold, underline, blink;
    };
    const Case cases[] = {
        {'A', 0x1F, true, true, false, false},    // bar text: bright white on blue
        {'D', 0x1C, true, true, true, false},     // hot letter: light red on blue
        {'n', 0x4E, true, true, true, false},     // typed field: yellow on red
        {'E', 0x0E, false, true, false, false},   // prompt: yellow on black
        {'a', 0x07, false, false, false, false},  // plain
        {'b', 0x70, true, false, false, false},   // black on white
        {'c', 0x87, false, false, false, true},   // blinking
        {205, 0x4E, true, true, false, false},    // a line on red: not underlined
        {' ', 0x1F, true, false, false, false},   // a blank on blue
        {' ', 0x0E, false, false, false, false},  // a blank on black
    };
    Rig rig("vt220", true);
    ScreenState s = black();
    for (size_t i = 0; i < std::size(cases); ++i)
        s.at(3, 1 + 2 * static_cast<int>(i)) = Cell{cases[i].ch, cases[i].attr};
    rig.present(s);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(::testing::Message() << "attr " << int(c.attr) << " code " << int(c.ch));
        const VTermScreenCell cell = rig.vt.raw_cell(3, 1 + 2 * static_cast<int>(i));
        EXPECT_EQ(bool(cell.attrs.reverse), c.reverse);
        if (c.ch != ' ') {
            EXPECT_EQ(bool(cell.attrs.bold), c.bold);  // not to be seen on a blank
        }
        EXPECT_EQ(cell.attrs.underline != 0, c.underline);
        EXPECT_EQ(bool(cell.attrs.blink), c.blink);
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
        EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    }
}

// Where erasing leaves the model's black (no colours, or a default background reported to be
// colour 0), blanks on black are erased, never painted: a screen that is mostly black costs
// about what it costs with background-colour erase; only blanks on colour are still painted.
TEST(Display, BlanksOnBlackErasedWhereTheDefaultIsBlack) {
    const auto bytes = [](const char* term, bool reported_black, const ScreenState& before,
                          const ScreenState& after) {
        Rig rig(term, true);
        rig.display.set_default_background_black(reported_black);
        rig.present(before);
        return rig.present(after).size();
    };
    ScreenState warning = menu();
    for (int r = 5; r <= 20; ++r)
        for (int c = 1; c <= 75; ++c) warning.at(r, c) = Cell{' ', attr(15, 0)};
    const std::string w = "YOU PRESSED ENTER WITHOUT ANY COMMAND!";
    for (size_t i = 0; i < w.size(); ++i) warning.at(8, 1 + int(i)) = Cell{uint8_t(w[i]), 0x0F};
    struct Step {
        const char* what;
        ScreenState before, after;
    };
    for (const Step& step : {Step{"menu to the loading line", menu(), loading()},
                             Step{"menu to warning", menu(), warning}}) {
        SCOPED_TRACE(step.what);
        const size_t with_bce = bytes("xterm-256color", false, step.before, step.after);
        const size_t answered = bytes("screen-256color", true, step.before, step.after);
        const size_t mono = bytes("vt220", false, step.before, step.after);
        EXPECT_LE(answered, with_bce * 11 / 10);
        EXPECT_LE(mono, with_bce * 11 / 10);
    }
    // The menu's blank bars cannot be erased without background-colour erase; its black part
    // still is, for fewer bytes than painting it.
    const size_t painted = bytes("screen-256color", false, title_box(), menu());
    EXPECT_LT(bytes("screen-256color", true, title_box(), menu()), painted);
    EXPECT_LT(bytes("vt220", false, title_box(), menu()), painted);
    // Where blanks are painted, one whose only change is its foreground is not sent again.
    EXPECT_LT(bytes("screen-256color", false, menu(), warning), 80u);
}

}  // namespace
}  // namespace novex
