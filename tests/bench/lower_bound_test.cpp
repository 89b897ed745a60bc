#include "tests/bench/lower_bound.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "editor/testing/menu_screen.h"
#include "platform/terminal/terminal_display.h"
#include "platform/testing/vterm_screen.h"

namespace novex::bench {
namespace {

using testing::attr;

ScreenState blank(uint8_t a) {
    ScreenState s;
    s.cells.fill(Cell{' ', a});
    s.cursor_visible = true;
    return s;
}

// Small cases worked out by hand on xterm-256color, the terminal in white on black.
TEST(LowerBound, HandWorkedCases) {
    const BoundTerminal t = BoundTerminal::load("xterm-256color", true);
    ScreenState before = blank(0x07);
    before.row = 5;
    before.column = 10;

    // A character where the cursor stands, the cursor moving on with it: the character only.
    ScreenState typed = before;
    typed.at(5, 10) = Cell{'x', 0x07};
    typed.column = 11;
    EXPECT_EQ(lower_bound(t, before, typed, 0x07).bytes, 1);
    EXPECT_EQ(lower_bound(t, before, typed, 0x07).changed_cells, 1);

    // A letter across a whole row: written once and repeated ("\033[79b"), the cursor first
    // taken to the row's start by CR and LF, then brought back by cup ("\033[5;10H").
    ScreenState row = before;
    for (int c = 1; c <= 80; ++c) row.at(6, c) = Cell{'=', 0x07};
    EXPECT_EQ(lower_bound(t, before, row, 0x07).bytes, 2 + 1 + 5 + 7);
    // A box-drawing character is not repeated: 80 times its 3 bytes.
    for (int c = 1; c <= 80; ++c) row.at(6, c) = Cell{205, 0x07};
    EXPECT_EQ(lower_bound(t, before, row, 0x07).bytes, 2 + 80 * 3 + 7);

    // Nothing changed: nothing to send, whatever the colours.
    EXPECT_EQ(lower_bound(t, before, before, 0x07).bytes, 0);

    // Twenty blanks on blue on the cursor's row: one SGR ("\033[44m"), one erase
    // ("\033[20X"), which leaves the cursor in place.
    ScreenState erased = before;
    for (int c = 10; c < 30; ++c) erased.at(5, c) = Cell{' ', attr(7, 1)};
    EXPECT_EQ(lower_bound(t, before, erased, 0x07).bytes, 5 + 5);

    // Hiding the cursor costs civis; showing it again in another shape cnorm and DECSCUSR.
    ScreenState hidden = before;
    hidden.cursor_visible = false;
    EXPECT_EQ(lower_bound(t, before, hidden, 0x07).bytes, 6);
    ScreenState underline = before;
    underline.start_line = underline.stop_line = 7;
    EXPECT_EQ(lower_bound(t, hidden, underline, 0x07).bytes, 12 + 5);
}

// The colours a terminal is left in carry over: the second of two steps in one colour needs
// no SGR, one in a new colour needs one.
TEST(LowerBound, ColoursCarryFromStepToStep) {
    const BoundTerminal t = BoundTerminal::load("xterm-256color", true);
    ScreenState a = blank(0x07);
    ScreenState b = a;
    b.at(1, 1) = Cell{'x', attr(14, 4)};
    b.column = 2;
    ScreenState c = b;
    c.at(1, 2) = Cell{'y', attr(14, 4)};
    c.column = 3;
    ScreenState d = c;
    d.at(1, 3) = Cell{'z', attr(11, 4)};
    d.column = 4;
    const std::vector<int> shares =
        chain_bounds({step_bound(t, a, b), step_bound(t, b, c), step_bound(t, c, d)});
    ASSERT_EQ(shares.size(), 3u);
    EXPECT_EQ(shares[0], 1 + 10);  // "\033[0;93;41m" from colours not known, the character
    EXPECT_EQ(shares[1], 1);
    EXPECT_EQ(shares[2], 1 + 5);  // "\033[96m" and the character
}

// A display writing into memory, and a terminal in memory reading what it wrote.
struct Rig {
    int fd = memfd_create("display", MFD_CLOEXEC);
    off_t taken = 0;
    TerminalDisplay display;
    testing::VtermScreen vt;

    explicit Rig(const std::string& term)
        : display(fd, 25, 80, TerminalOptions{term, true}), vt(25, 80) {}
    ~Rig() { close(fd); }

    size_t present(const ScreenState& s) {
        display.present(s);
        std::string out;
        char buf[8192];
        ssize_t n;
        while ((n = pread(fd, buf, sizeof buf, taken)) > 0) {
            out.append(buf, static_cast<size_t>(n));
            taken += n;
        }
        vt.feed(out);
        return out.size();
    }
};

// Screens of the editor and a few harder ones, each from the one before.
std::vector<ScreenState> screens() {
    std::vector<ScreenState> all;
    ScreenState s = testing::menu_screen_with_answer("").s;
    s.row = 21;
    s.column = 21;
    s.cursor_visible = true;
    s.start_line = s.stop_line = 7;
    all.push_back(s);
    for (char ch : std::string("help")) {
        s.at(21, s.column) = Cell{static_cast<uint8_t>(ch), testing::prompt_yellow};
        ++s.column;
        all.push_back(s);
    }
    s.start_line = 0;  // block cursor in a header field
    s.row = 3;
    s.column = 21;
    all.push_back(s);
    for (int r = 5; r <= 21; ++r)  // the work area blanked in green
        for (int c = 1; c <= 79; ++c) s.at(r, c) = Cell{' ', attr(10, 0)};
    all.push_back(s);
    for (int r = 6; r <= 17; ++r) {  // numbered lines
        const std::string line = "> LINE OF TEXT NUMBER " + std::to_string(r);
        for (size_t i = 0; i < line.size(); ++i)
            s.at(r, 1 + static_cast<int>(i)) = Cell{static_cast<uint8_t>(line[i]), attr(11, 0)};
        for (int c = 77; c <= 80; ++c) s.at(r, c) = Cell{'0', attr(14, 1)};
    }
    all.push_back(s);
    std::copy(s.cells.begin() + 80, s.cells.begin() + 24 * 80, s.cells.begin());  // scrolled
    std::fill(s.cells.begin() + 23 * 80, s.cells.begin() + 24 * 80, Cell{' ', attr(10, 0)});
    all.push_back(s);
    for (int i = 0; i < 300; ++i)  // a scattered pattern in blinking and bright colours
        s.cells[(i * 37) % 2000] =
            Cell{static_cast<uint8_t>('a' + i % 26), static_cast<uint8_t>(0x80 | (i * 13) % 128)};
    s.cursor_visible = false;
    all.push_back(s);
    return all;
}

class BoundOn : public ::testing::TestWithParam<const char*> {};

// Whatever the display sends for a step, no less than the bound: the bound is one.
TEST_P(BoundOn, NeverAboveWhatTheDisplaySends) {
    const BoundTerminal t = BoundTerminal::load(GetParam(), true);
    Rig rig(GetParam());
    std::optional<ScreenState> shown;
    std::vector<StepBound> steps;
    std::vector<size_t> sent;
    for (const ScreenState& s : screens()) {
        const size_t bytes = rig.present(s);
        const ScreenState now = rig.vt.state();
        const Bound b = lower_bound(t, shown, now);
        EXPECT_LE(static_cast<size_t>(b.bytes), bytes) << "step " << sent.size();
        steps.push_back(step_bound(t, shown, now));
        sent.push_back(bytes);
        shown = now;
    }
    const std::vector<int> shares = chain_bounds(steps);
    EXPECT_LE(static_cast<size_t>(std::accumulate(shares.begin(), shares.end(), 0)),
              std::accumulate(sent.begin(), sent.end(), size_t{0}));
}

INSTANTIATE_TEST_SUITE_P(Terminals, BoundOn,
                         ::testing::Values("xterm-256color", "xterm", "screen", "linux"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

}  // namespace
}  // namespace novex::bench
