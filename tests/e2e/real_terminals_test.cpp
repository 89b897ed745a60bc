// The real program inside the real terminals of a Debian station, tmux and GNU screen, under
// each common TERM: the edits that end in column 80 (a prompt, a header field, a text line) and
// a whole message. At every step what the multiplexer shows is compared cell by cell with the
// program's screen model, read at the same step from the same program run in a pseudo-terminal
// through libvterm (which the display tests hold to the model) and turned into what a terminal
// of that kind can show: its colours, or on a monochrome terminal reverse video, bold,
// underline and blink.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/testing/scratch_dir.h"
#include "platform/text_encoding.h"
#include "tests/harness/multiplexer.h"
#include "tests/harness/pty_session.h"

namespace novex {
namespace {

using e2e::Multiplexer;
using e2e::MuxOptions;
using e2e::MuxSession;
using e2e::PtySession;
using e2e::ShownCell;
using e2e::ShownScreen;

// How many colours each TERM gives the program (0: monochrome). An unknown TERM is drawn for
// the built-in VT100 description with its eight ANSI colours.
struct Terminal {
    const char* term;
    int colours;
};
constexpr Terminal terminals[] = {
    {"tmux-256color", 256},
    {"screen", 8},
    {"screen-256color", 256},
    {"xterm-256color", 256},
    {"xterm", 8},
    {"linux", 8},
    {"vt220", 0},
    {"novex-unknown-term", 8},
};

int ansi(int pc) {
    return ((pc & 1) << 2) | (pc & 2) | ((pc >> 2) & 1);
}

bool blank_code(uint8_t ch) {
    return ch == ' ' || ch == 0;
}

// How a monochrome terminal shows each attribute the session uses, written down one by one
// from what an operator must be able to tell apart (not worked out by the program's rule): a
// coloured background in reverse video, a bright foreground in bold, and the coloured letters
// on a bar or a typed field underlined so that they stand out from it. Lines and blocks are
// never underlined.
struct MonoLook {
    uint8_t attr;
    bool reverse, bold, text_underlined;
};
constexpr MonoLook mono_looks[] = {
    {0x03, false, false, false},  // cyan on black: the menu's lines and letters
    {0x06, false, false, false},  // brown on black
    {0x07, false, false, false},  // white on black: plain text
    {0x0A, false, true, false},   // light green on black
    {0x0B, false, true, false},   // light cyan on black
    {0x0C, false, true, false},   // light red on black
    {0x0E, false, true, false},   // yellow on black: prompts
    {0x0F, false, true, false},   // bright white on black: the warning
    {0x1C, true, true, true},     // light red on blue: the hot letters
    {0x1E, true, true, true},     // yellow on blue
    {0x1F, true, true, false},    // bright white on blue: the bars
    {0x4E, true, true, true},     // yellow on red: typed fields
    {0x4F, true, true, false},    // bright white on red
};

const MonoLook* mono_look(uint8_t attr) {
    for (const MonoLook& l : mono_looks)
        if (l.attr == attr) return &l;
    return nullptr;
}

// What a terminal with `colours` colours shows for one cell of the model.
ShownCell expected_cell(const Cell& cell, int colours) {
    ShownCell e;
    const int fg = cell.attr & 15;
    const int bg = (cell.attr >> 4) & 7;
    e.text = blank_code(cell.ch) ? " " : utf8_of(cp437_to_unicode(cell.ch));
    e.blink = (cell.attr & 0x80) != 0;
    if (colours == 0) {
        const MonoLook* look = mono_look(cell.attr & 0x7F);
        if (!look) {
            e.text =
                "(no monochrome look written down for attribute " + std::to_string(cell.attr) + ")";
            return e;
        }
        const bool drawing = cell.ch >= 176 && cell.ch <= 223;
        e.reverse = look->reverse;
        e.bold = look->bold;
        e.underline = drawing ? false : look->text_underlined;
        return e;
    }
    e.bg = ansi(bg);
    e.fg = ansi(fg & 7) + (colours >= 16 && (fg & 8) ? 8 : 0);
    e.bold = colours < 16 && (fg & 8);
    return e;
}

// Whether the cell shown looks like the expected one: a blank's foreground, boldness and
// blinking cannot be seen (a blinking blank in reverse video can).
bool looks_alike(const ShownCell& shown, const ShownCell& e, int colours) {
    const bool blank = e.text == " ";
    if (blank) {
        const bool shown_blank = shown.text == " " || shown.text.empty();
        if (!shown_blank || shown.underline) return false;
        if (colours == 0)
            return shown.reverse == e.reverse && (!e.reverse || shown.blink == e.blink) &&
                   shown.bg == -1;
        return shown.bg == e.bg && !shown.reverse;
    }
    return shown == e;
}

std::string describe(const ShownCell& c) {
    return "\"" + c.text + "\" fg " + std::to_string(c.fg) + " bg " + std::to_string(c.bg) +
           (c.bold ? " bold" : "") + (c.underline ? " underline" : "") + (c.blink ? " blink" : "") +
           (c.reverse ? " reverse" : "");
}

// The differences between what is shown and the model (empty: none).
std::string differences(const ShownScreen& shown, const ScreenState& model, int colours) {
    std::string out;
    int reported = 0;
    for (int r = 1; r <= screen_rows; ++r)
        for (int c = 1; c <= screen_columns; ++c) {
            const ShownCell e = expected_cell(model.at(r, c), colours);
            if (looks_alike(shown.at(r, c), e, colours)) continue;
            if (reported++ < 6)
                out += "\n  " + std::to_string(r) + "," + std::to_string(c) + ": shown " +
                       describe(shown.at(r, c)) + ", model " + describe(e);
        }
    if (reported > 6) out += "\n  ... " + std::to_string(reported - 6) + " cells more";
    if (shown.cursor_visible != model.cursor_visible)
        out += std::string("\n  cursor ") + (shown.cursor_visible ? "shown" : "hidden");
    const int column = std::min(model.column, screen_columns);
    if (model.cursor_visible && (shown.cursor_row != model.row || shown.cursor_column != column))
        out += "\n  cursor at " + std::to_string(shown.cursor_row) + "," +
               std::to_string(shown.cursor_column) + ", model " + std::to_string(model.row) + "," +
               std::to_string(column);
    return out;
}

std::string rows_of(const ScreenState& s) {
    std::string out =
        "the model, cursor at " + std::to_string(s.row) + "," + std::to_string(s.column) + ":";
    for (int r = 1; r <= screen_rows; ++r) {
        out += "\n  |";
        for (int c = 1; c <= screen_columns; ++c) {
            const uint8_t ch = s.at(r, c).ch;
            out += ch >= 32 && ch < 127 ? static_cast<char>(ch) : '.';
        }
        out += "|";
    }
    return out;
}

// One step of the script: keys, then what the model shows once they are taken.
struct Step {
    std::string what;
    std::string keys;
    std::function<bool(const ScreenState&)> done;
};

bool shows(const ScreenState& s, int row, int column, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (s.at(row, column + static_cast<int>(i)).ch != static_cast<uint8_t>(text[i]))
            return false;
    return true;
}

std::function<bool(const ScreenState&)> cursor_and_text(int row, int column, int trow, int tcolumn,
                                                        std::string text) {
    return [=](const ScreenState& s) {
        return s.row == row && s.column == column && shows(s, trow, tcolumn, text);
    };
}

std::string times(int n, const std::string& keys) {
    std::string out;
    for (int i = 0; i < n; ++i) out += keys;
    return out;
}

const std::string backspace = "\x7f";
const std::string left = "\033[D";
const std::string del = "\033[3~";

std::vector<Step> script() {
    std::vector<Step> steps;
    const auto add = [&](std::string what, std::string keys,
                         std::function<bool(const ScreenState&)> done) {
        steps.push_back(Step{std::move(what), std::move(keys), std::move(done)});
    };
    add("menu", "", cursor_and_text(21, 21, 21, 1, "ENTER YOUR COMMAND: "));
    add("prompt filled to column 80, the last letter replaced", times(60, "x") + backspace + "Q",
        [](const ScreenState& s) { return s.at(21, 80).ch == 'Q' && s.at(21, 79).ch == 'x'; });
    add("prompt emptied", times(60, backspace), cursor_and_text(21, 21, 21, 21, " "));
    add("header", "e\r", cursor_and_text(3, 21, 3, 5, "YOUR CALL SIGN: "));
    add("three fields", "n0call\rn0orig\rr\r", cursor_and_text(3, 78, 3, 21, "n0call"));
    add("handling to column 80, the last letter replaced", "hxg" + backspace + "c",
        cursor_and_text(4, 1, 3, 78, "hxc"));
    add("date and time", "\rmar 5\r1830z\r", cursor_and_text(4, 70, 4, 38, "1830z"));
    add("message number to column 80, the last digit replaced", "12345678901" + backspace + "2",
        cursor_and_text(5, 1, 4, 70, "12345678902"));
    add("message number shortened", times(11, backspace) + "42",
        cursor_and_text(4, 72, 4, 70, "42 "));
    add("first addressee prompt", "\r", cursor_and_text(5, 5, 5, 1, "TO: "));
    const char* const typed[] = {"pat sample", "12 elm street", "apt 3",        "springfield", "il",
                                 "12345",      "(555)555-0100", "club station", "none"};
    std::string addressee;
    for (const char* t : typed) addressee += std::string(t) + "\r";
    add("review", addressee, [](const ScreenState& s) {
        return shows(s, 13, 1, "Is the Above Data Correct?") && s.row == 13 && s.column == 52;
    });
    add("text begins", "y\r", cursor_and_text(8, 31, 8, 1, "PRESS ENTER TO BEGIN MESSAGE: "));
    add("text screen", "\r", cursor_and_text(6, 3, 6, 1, "> "));
    std::string line;
    for (int i = 0; i < 78; ++i) line += static_cast<char>('A' + i % 26);
    add("text line of 78 characters", line,
        [](const ScreenState& s) { return s.at(6, 80).ch == 'Z'; });
    add("a character deleted and one inserted ten to the left", times(10, left) + del + "#",
        [](const ScreenState& s) {
            return shows(s, 6, 69, "OP#STUVWXYZ ") && s.row == 6 && s.column == 72;
        });
    add("signature", "\rend\r", cursor_and_text(8, 22, 8, 1, "TYPE YOUR SIGNATURE: "));
    add("files written", "club\r", [](const ScreenState& s) {
        return shows(s, 5, 1, "Files written!") && shows(s, 6, 1, "PRESS ENTER: ");
    });
    add("menu again", "\r", cursor_and_text(21, 21, 21, 1, "ENTER YOUR COMMAND: "));
    return steps;
}

struct Case {
    Multiplexer mux;
    Terminal terminal;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << (c.mux == Multiplexer::Tmux ? "tmux" : "screen") << " with TERM=" << c.terminal.term;
}

class RealTerminal : public ::testing::TestWithParam<Case> {};

TEST_P(RealTerminal, EveryStepShowsTheModel) {
    const Case& c = GetParam();
    testing::ScratchDir model_dir, shown_dir;
    e2e::PtyOptions reference_options;
    reference_options.cwd = model_dir.path().string();
    PtySession reference(reference_options);

    MuxOptions options;
    options.mux = c.mux;
    options.term = c.terminal.term;
    options.cwd = shown_dir.path().string();
    MuxSession shown(options);
    ASSERT_TRUE(shown.started());

    for (const Step& step : script()) {
        SCOPED_TRACE(step.what);
        reference.send(step.keys);
        shown.send(step.keys);
        ASSERT_TRUE(reference.wait_until(step.done, 30)) << rows_of(reference.screen());
        const ScreenState model = reference.screen();
        std::string last;
        const bool same = shown.wait_until(
            [&](const ShownScreen& now) {
                last = differences(now, model, c.terminal.colours);
                return last.empty();
            },
            30);
        ASSERT_TRUE(same) << "the terminal differs from the model:" << last;
    }
    // Both runs wrote the same files.
    EXPECT_FALSE(model_dir.read("NOVEX.TXT").empty());
    EXPECT_EQ(shown_dir.read("NOVEX.TXT"), model_dir.read("NOVEX.TXT"));
    reference.send("x\r");
    shown.send("x\r");
    EXPECT_EQ(reference.wait_exit(30), 0);
    EXPECT_TRUE(shown.wait_until([](const ShownScreen& s) { return s.dead; }, 30));
}

// Inside tmux too, Ctrl-S and Ctrl-Q reach line input as keys.
TEST(InsideTmux, CtrlSAndCtrlQAreKeys) {
    testing::ScratchDir dir;
    MuxOptions options;
    options.term = "tmux-256color";
    options.cwd = dir.path().string();
    MuxSession shown(options);
    ASSERT_TRUE(shown.started());
    const std::string prompt = "ENTER YOUR COMMAND: ";
    ASSERT_TRUE(shown.wait_until(
        [&](const ShownScreen& s) { return s.row_text(21).rfind(prompt, 0) == 0; }));
    shown.send(
        "a\x13"
        "b\x11");
    std::string last;
    EXPECT_TRUE(shown.wait_until([&](const ShownScreen& s) {
        last = s.row_text(21);
        return last.rfind(prompt +
                              "a\u203C"
                              "b\u25C4 ",
                          0) == 0;
    })) << last;
    shown.send(
        "\x7f\x7f\x7f\x7f"
        "x\r");
    EXPECT_TRUE(shown.wait_until([](const ShownScreen& s) { return s.dead; }, 30));
}

// A multiplexer hands Esc and the letters typed right after it over in one write: the Esc
// still erases the line, and the letters follow it.
class ThroughMultiplexer : public ::testing::TestWithParam<Multiplexer> {};

TEST_P(ThroughMultiplexer, EscAndTheLettersAfterItInOneWrite) {
    testing::ScratchDir dir;
    MuxOptions options;
    options.mux = GetParam();
    options.term = GetParam() == Multiplexer::Tmux ? "tmux-256color" : "screen";
    options.cwd = dir.path().string();
    MuxSession shown(options);
    ASSERT_TRUE(shown.started());
    const std::string prompt = "ENTER YOUR COMMAND: ";
    const auto row_shows = [&](const std::string& text) {
        std::string last;
        const bool ok = shown.wait_until([&](const ShownScreen& s) {
            last = s.row_text(21);
            return last.rfind(prompt + text, 0) == 0;
        });
        return ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << last;
    };
    ASSERT_TRUE(row_shows(""));
    shown.send("JUNK");
    ASSERT_TRUE(row_shows("JUNK"));
    shown.send(
        "\x1b"
        "ABC");
    EXPECT_TRUE(row_shows("ABC    "));
    shown.send("\x7f\x7f\x7fx\r");
    EXPECT_TRUE(shown.wait_until([](const ShownScreen& s) { return s.dead; }, 30));
}

INSTANTIATE_TEST_SUITE_P(Inside, ThroughMultiplexer,
                         ::testing::Values(Multiplexer::Tmux, Multiplexer::Screen),
                         [](const auto& info) {
                             return info.param == Multiplexer::Tmux ? "tmux" : "screen";
                         });

std::vector<Case> cases() {
    std::vector<Case> out;
    for (Multiplexer m : {Multiplexer::Tmux, Multiplexer::Screen})
        for (const Terminal& t : terminals) out.push_back(Case{m, t});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Inside, RealTerminal, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string n = info.param.mux == Multiplexer::Tmux ? "tmux_" : "screen_";
    for (const char* p = info.param.terminal.term; *p; ++p) n += (*p == '-') ? '_' : *p;
    return n;
});

}  // namespace
}  // namespace novex
