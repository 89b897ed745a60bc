// Line input: editing keys, echo and redrawing on the screen, the cursor, and the ends by break.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/testing/fakes.h"
#include "platform/testing/screen_compare.h"

namespace novex {
namespace {

using testing::attr;
using testing::ExpectedScreen;
using testing::SameCells;
using X = ExtendedKey;

Key ext(X k) {
    return Key::ext(k);
}
Key ctrl(char letter) {
    return Key::ascii(static_cast<uint8_t>(letter - '@'));
}

const Key enter = Key::ascii(13);
const Key backspace = Key::ascii(8);
const Key tab = Key::ascii(9);
const Key esc = Key::ascii(27);
const Key del = ext(X::Delete);
const Key left = ext(X::Left);
const Key right = ext(X::Right);
const Key home = ext(X::Home);
const Key end = ext(X::End);
const Key ins = ext(X::Insert);

// A key sequence from typed texts and single keys, in order.
void add(std::vector<Key>& keys, const std::string& typed) {
    for (char c : typed) keys.push_back(Key::ascii(static_cast<uint8_t>(c)));
}
void add(std::vector<Key>& keys, const char* typed) {
    add(keys, std::string(typed));
}
void add(std::vector<Key>& keys, Key key) {
    keys.push_back(key);
}
template <class... Parts>
std::vector<Key> keys(const Parts&... parts) {
    std::vector<Key> out;
    (add(out, parts), ...);
    return out;
}

const uint8_t line_attr = attr(14, 1);

struct LineInputTest : ::testing::Test {
    testing::FakeMachine fake;
    Console console{fake.machine()};

    void SetUp() override {
        console.clear_screen();
        console.set_colors(14, 1);
    }
    // Presses the keys and Enter, and reads a line from row, column.
    Text read(int row, int column, const std::vector<Key>& pressed, const Text& prompt = "") {
        for (const Key& k : pressed) fake.keyboard.press(k);
        fake.keyboard.enter();
        console.locate(row, column, 1, 7, 7);
        return console.read_line(prompt);
    }
    // Where the cursor stood while Enter was awaited.
    std::pair<int, int> cursor_at_enter() const {
        return {fake.display.last.row, fake.display.last.column};
    }
    std::pair<int, int> cursor() const { return {console.screen().row, console.screen().column}; }
    // Paints a row with a pattern in other colours, to show which cells the line touches.
    void paint(int row, char ch) {
        console.set_colors(4, 0);
        console.locate(row, 1);
        console.print_text(Text(80, ch), PrintEnd::Stay);
        console.set_colors(14, 1);
    }
};

TEST_F(LineInputTest, KeyTable) {
    const std::string full(255, 'x');
    const std::string x250(250, 'x');
    struct Case {
        const char* name;
        std::vector<Key> pressed;
        Text line;
        std::size_t position;  // the edit position while Enter is awaited
        int bells;
    } cases[] = {
        {"typing", keys("Hello, World"), "Hello, World", 12, 0},
        {"Enter on an empty line", keys(), "", 0, 0},
        {"overwrite replaces", keys("abc", home, "X"), "Xbc", 1, 0},
        {"insert inserts", keys("abc", home, ins, "XY"), "XYabc", 2, 0},
        {"Ins toggles back", keys("abc", home, ins, ins, "X"), "Xbc", 1, 0},
        {"Ctrl-R toggles", keys("abc", home, ctrl('R'), "X"), "Xabc", 1, 0},
        {"Left leaves insert mode", keys("abc", ins, left, "X"), "abX", 3, 0},
        {"Ctrl-J leaves insert mode", keys("abc", home, ins, ctrl('J'), "X"), "Xbc", 1, 0},
        {"Ctrl-T keeps insert mode", keys("abc", home, ins, ctrl('T'), "X"), "Xabc", 1, 0},
        {"the bell keeps insert mode", keys("abc", home, ins, ext(X::Up), "X"), "Xabc", 1, 1},
        {"Backspace at the end", keys("abc", backspace), "ab", 2, 0},
        {"Backspace mid-line", keys("abc", left, backspace), "ac", 1, 0},
        {"Backspace at 0 deletes under the cursor", keys("abc", home, backspace), "bc", 0, 0},
        {"Backspace on an empty line", keys(backspace), "", 0, 0},
        {"Del at the end", keys("abc", del), "abc", 3, 0},
        {"Del mid-line", keys("abc", home, right, del), "ac", 1, 0},
        {"Left at 0", keys("ab", home, left, "X"), "Xb", 1, 0},
        {"Right at the end adds a blank", keys("ab", right), "ab ", 3, 0},
        {"Right mid-line", keys("ab", home, right, "X"), "aX", 2, 0},
        {"Ctrl-] and Ctrl-\\", keys("abc", ctrl(']'), ctrl(']'), ctrl('\\'), "X"), "abX", 3, 0},
        {"Home and End", keys("abc", home, end, "d"), "abcd", 4, 0},
        {"Ctrl-K and Ctrl-N", keys("abc", ctrl('K'), "X", ctrl('N'), "d"), "Xbcd", 4, 0},
        {"Enter mid-line returns the whole line", keys(" a b ", home, right), " a b ", 1, 0},
        {"Ctrl-Left to a word start", keys("one two  three", ext(X::CtrlLeft)), "one two  three", 9,
         0},
        {"Ctrl-Left over punctuation", keys("ab, cd", ext(X::CtrlLeft), ext(X::CtrlLeft), "X"),
         "Xb, cd", 1, 0},
        {"Ctrl-Left at 0", keys("ab", home, ext(X::CtrlLeft), "X"), "Xb", 1, 0},
        {"Ctrl-B", keys("one two", ctrl('B'), ctrl('B'), "X"), "Xne two", 1, 0},
        {"Ctrl-Right to the next word", keys("ab, cd", home, ext(X::CtrlRight), "X"), "ab, Xd", 5,
         0},
        {"Ctrl-Right from blanks", keys("a  b", home, right, ext(X::CtrlRight), "X"), "a  X", 4, 0},
        {"Ctrl-Right to the end", keys("ab cd", home, ctrl('F'), ctrl('F'), "X"), "ab cdX", 6, 0},
        {"Ctrl-End deletes to the end", keys("abcdef", home, right, right, ext(X::CtrlEnd)), "ab",
         2, 0},
        {"Ctrl-E", keys("abcdef", left, left, ctrl('E')), "abcd", 4, 0},
        {"Esc erases", keys("abc", left, esc), "", 0, 0},
        {"Esc then typing", keys("abc", esc, "x"), "x", 1, 0},
        {"Ctrl-U erases", keys("abc", ctrl('U')), "", 0, 0},
        {"Tab appends blanks", keys("ab", tab, "x", tab), "ab      x       ", 16, 0},
        {"Tab overwrites", keys("abcdefghij", home, right, tab, "x"), "a       xj", 9, 0},
        {"Tab inserts", keys("ab", home, ins, tab), "        ab", 8, 0},
        {"control codes entered",
         keys(ctrl('A'), ctrl('D'), ctrl('O'), ctrl('P'), ctrl('Q'), ctrl('S'), ctrl('V'),
              ctrl('W'), ctrl('X'), ctrl('Y')),
         "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19", 10, 0},
        {"code 26, the end-of-file mark, refused in either mode",
         keys("ab", ctrl('Z'), left, ctrl('Z'), ins, ctrl('Z'), "c"), "acb", 2, 3},
        {"codes 127 to 255 are characters", keys("\x7f\x84\xe0\xf0\xff"), "\x7f\x84\xe0\xf0\xff", 5,
         0},
        {"ignored silently",
         keys("a", ext(X::F1), ext(X::F12), ctrl('T'), ctrl('J'), ext(X::Modifier), ext(X::Lock)),
         "a", 1, 0},
        {"bell keys",
         keys("a", ext(X::Up), ext(X::Down), ext(X::PageUp), ext(X::PageDown), ext(X::CtrlHome),
              ext(X::CtrlPageUp), ext(X::AltLetter), ext(X::ShiftedFunction), ext(X::Other),
              ctrl('G'), ctrl('L'), Key::ascii(0), Key::ascii(30), Key::ascii(31)),
         "a", 1, 14},
        {"the 256th character", keys(full, "y"), full, 255, 1},
        {"inserting past 255", keys(full, home, ins, "y"), full, 0, 1},
        {"Right at the end of 255", keys(full, right), full, 255, 1},
        {"Tab at the end past 255", keys(x250, tab), x250, 250, 1},
        {"Tab in overwrite mode past 255", keys(x250, left, tab), x250, 249, 1},
        {"Tab in overwrite mode within the line", keys(x250, left, left, left, tab),
         std::string(247, 'x') + " xx", 248, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeMachine m;
        Console con{m.machine()};
        con.clear_screen();
        for (const Key& k : c.pressed) m.keyboard.press(k);
        m.keyboard.enter();
        con.locate(5, 1, 1, 7, 7);
        EXPECT_EQ(con.read_line("P>"), c.line);
        // The line follows the prompt from column 3 of row 5, row after row.
        const int offset = 2 + static_cast<int>(c.position);
        const ScreenState& waited = m.display.last;
        EXPECT_EQ(std::make_pair(waited.row, waited.column),
                  std::make_pair(5 + offset / 80, offset % 80 + 1));
        EXPECT_EQ(m.display.bells, c.bells);
        EXPECT_EQ(std::make_pair(con.screen().row, con.screen().column),
                  std::make_pair(waited.row + 1, 1));
        EXPECT_TRUE(m.keyboard.script.empty());
    }
}

TEST_F(LineInputTest, DeletingRedrawsTheLineAndBlanksOnlyItsFreedCells) {
    paint(5, '#');
    EXPECT_EQ(read(5, 1, keys("abcdef", home, right, del, del, ins, "XYZ", end, backspace), "> "),
              "aXYZde");
    ExpectedScreen e;
    e.text(5, 1, Text(80, '#'), attr(4, 0)).text(5, 1, "> aXYZde", line_attr);
    e.blanks(5, 9, 1, line_attr);  // the cell the last character left
    EXPECT_TRUE(SameCells(console.screen(), e.s));
    EXPECT_EQ(cursor_at_enter(), std::make_pair(5, 9));
    EXPECT_EQ(cursor(), std::make_pair(6, 1));
}

TEST_F(LineInputTest, EscBlanksTheLineAndPutsTheCursorOnTheStartCell) {
    paint(5, '#');
    EXPECT_EQ(read(5, 75, keys("abcdefgh", home, right, esc)), "");
    ExpectedScreen e;
    e.text(5, 1, Text(80, '#'), attr(4, 0)).blanks(5, 75, 6, line_attr).blanks(6, 1, 2, line_attr);
    EXPECT_TRUE(SameCells(console.screen(), e.s));
    EXPECT_EQ(cursor_at_enter(), std::make_pair(5, 75));
}

TEST_F(LineInputTest, LineBegunInColumn78WrapsAtOnceOntoABlankInTheLineColours) {
    paint(6, '#');
    for (const Key& k : keys("abc")) fake.keyboard.press(k);
    console.locate(5, 78, 1, 7, 7);
    EXPECT_THROW(console.read_line(""), testing::ScriptExhausted);
    // While the fourth key is awaited the cursor stands on the blank made at the wrap.
    ExpectedScreen e;
    e.text(6, 1, Text(80, '#'), attr(4, 0)).text(5, 78, "abc", line_attr);
    e.blanks(6, 1, 1, line_attr);
    EXPECT_TRUE(SameCells(fake.display.last, e.s));
    EXPECT_EQ(cursor_at_enter(), std::make_pair(6, 1));
}

TEST_F(LineInputTest, LineAcrossRowsEditsAndMovesAcrossTheRowBoundary) {
    paint(6, '#');
    // Left from column 1 goes to column 80 of the row above; the insert pushes "d" over.
    EXPECT_EQ(read(5, 78, keys("abcd", left, left, ins, "X", left, left)), "abXcd");
    ExpectedScreen e;
    e.text(6, 1, Text(80, '#'), attr(4, 0)).text(5, 78, "abX", line_attr);
    e.text(6, 1, "cd", line_attr);
    EXPECT_TRUE(SameCells(console.screen(), e.s));
    EXPECT_EQ(cursor_at_enter(), std::make_pair(5, 79));
    // The new line goes from the row on which the cursor stood, not from the line's end.
    EXPECT_EQ(cursor(), std::make_pair(6, 1));
}

TEST_F(LineInputTest, PromptEndingInColumn80StartsTheLineOnTheNextRow) {
    paint(6, '#');
    EXPECT_EQ(read(5, 71, keys("x", backspace), "0123456789"), "");
    ExpectedScreen e;
    e.text(6, 1, Text(80, '#'), attr(4, 0)).text(5, 71, "0123456789", line_attr);
    e.blanks(6, 1, 1, line_attr);
    EXPECT_TRUE(SameCells(console.screen(), e.s));
    EXPECT_EQ(cursor_at_enter(), std::make_pair(6, 1));
    EXPECT_EQ(cursor(), std::make_pair(7, 1));

    EXPECT_EQ(read(8, 71, keys("x"), "0123456789"), "x");
    EXPECT_EQ(console.screen().at(9, 1), (Cell{'x', line_attr}));
}

TEST_F(LineInputTest, EmptyPromptBeginsAtTheLocatedCell) {
    EXPECT_EQ(read(12, 40, keys("ok")), "ok");
    ExpectedScreen e;
    e.text(12, 40, "ok", line_attr);
    EXPECT_TRUE(SameCells(console.screen(), e.s));
}

TEST_F(LineInputTest, LineRunningPastRow24ScrollsTheTextWindowAndEditsFollow) {
    console.set_colors(7, 0);
    console.locate(2, 1);
    console.print_text("second row", PrintEnd::Stay);
    console.locate(25, 1);
    console.print_text("bottom row", PrintEnd::Stay);
    console.set_colors(14, 1);
    EXPECT_EQ(read(24, 70, keys("> ", "abcdefghijklmn", home, ins, "Z", end), "P"),
              "Z> abcdefghijklmn");
    ExpectedScreen e;
    e.text(1, 1, "second row", 0x07).text(25, 1, "bottom row", 0x07);
    e.text(23, 70, "PZ> abcdefg", line_attr).blanks(24, 1, 80, line_attr);
    e.text(24, 1, "hijklmn", line_attr);
    EXPECT_TRUE(SameCells(fake.display.last, e.s));
    EXPECT_EQ(cursor_at_enter(), std::make_pair(24, 8));
    // Enter on row 24 scrolls once more.
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
    EXPECT_EQ(console.screen().at(23, 1), (Cell{'h', line_attr}));
    EXPECT_EQ(console.screen().at(24, 1), (Cell{' ', line_attr}));
}

TEST_F(LineInputTest, LineBegunOnRow25ContinuesOnRow24) {
    console.set_colors(7, 0);
    console.locate(24, 1);
    console.print_text("was on 24", PrintEnd::Stay);
    console.set_colors(14, 1);
    EXPECT_EQ(read(25, 78, keys("abcde", home, ins, "Z")), "Zabcde");
    ExpectedScreen e;
    e.text(23, 1, "was on 24", 0x07).text(25, 78, "Zab", line_attr);
    e.blanks(24, 1, 80, line_attr).text(24, 1, "cde", line_attr);
    EXPECT_TRUE(SameCells(fake.display.last, e.s));
    EXPECT_EQ(cursor_at_enter(), std::make_pair(25, 79));
    // The new line from row 25 scrolls the text window, as printing does.
    EXPECT_EQ(cursor(), std::make_pair(24, 1));
    EXPECT_EQ(console.screen().at(23, 1), (Cell{'c', line_attr}));
}

TEST_F(LineInputTest, CursorShownWhileWaitingInTheShapeOfTheMode) {
    struct Shown {
        bool visible;
        bool insert;
        int start, stop;
        bool operator==(const Shown&) const = default;
    };
    struct Log : Display {
        std::vector<Shown> shown;
        void present(const ScreenState& s) override {
            shown.push_back({s.cursor_visible, s.insert_shape, s.start_line, s.stop_line});
        }
        void bell() override {}
        void restore() override {}
    } log;
    for (bool located_visible : {false, true}) {
        SCOPED_TRACE(located_visible);
        log.shown.clear();
        Console con{Machine{log, fake.keyboard, fake.clock, fake.speaker, *fake.files,
                            fake.processes, fake.system}};
        fake.keyboard.press(Key::ascii('a'));
        fake.keyboard.press(ins);
        fake.keyboard.press(Key::ascii('b'));
        fake.keyboard.press(left);
        fake.keyboard.enter();
        con.locate(3, 1, located_visible ? 1 : 0, 0, 7);
        EXPECT_EQ(con.read_line(""), "ab");
        const std::vector<Shown> expected = {{true, false, 0, 7},
                                             {true, false, 0, 7},
                                             {true, true, 0, 7},
                                             {true, true, 0, 7},
                                             {true, false, 0, 7}};
        EXPECT_EQ(log.shown, expected);
        EXPECT_EQ(con.screen().cursor_visible, located_visible);
        EXPECT_FALSE(con.screen().insert_shape);
        EXPECT_EQ(con.screen().start_line, 0);
        EXPECT_EQ(con.screen().stop_line, 7);
    }
}

TEST_F(LineInputTest, TypedAheadKeysServeTheNextCallsInOrder) {
    fake.keyboard.line("first");
    fake.keyboard.line("second");
    console.locate(3, 1);
    EXPECT_EQ(console.read_line("A: "), "first");
    EXPECT_EQ(console.read_line("B: "), "second");
    ExpectedScreen e;
    e.text(3, 1, "A: first", line_attr).text(4, 1, "B: second", line_attr);
    EXPECT_TRUE(SameCells(console.screen(), e.s));
}

TEST_F(LineInputTest, KeysTypedAheadAreDrawnOnceNoneIsLeftWaiting) {
    fake.keyboard.report_waiting = true;
    fake.keyboard.type("abc");   // typed ahead: edited without drawing each key
    fake.keyboard.type("d", 5);  // typed later: the screen is drawn before it is awaited
    fake.keyboard.enter(5);
    console.locate(3, 1, 1, 7, 7);
    EXPECT_EQ(console.read_line("> "), "abcd");
    // One drawing only: while "d" was awaited, with "abc" in place and the cursor after it. The
    // Enter typed together with "d" was waiting already.
    ASSERT_EQ(fake.display.presents, 1);
    ExpectedScreen e;
    e.text(3, 1, "> abc", line_attr);
    EXPECT_TRUE(SameCells(fake.display.last, e.s));
    EXPECT_EQ(fake.display.last.row, 3);
    EXPECT_EQ(fake.display.last.column, 6);
}

// The ends: the program's end by break and end by signal take over from here.
struct LineInputEndTest : ::testing::Test {
    testing::FakeMachine fake;
    Console console{fake.machine()};
    void SetUp() override {
        // Reports go to standard output, so the screen and cursor stay as line input left them.
        fake.system.out_redirected = true;
        console.start_up();
        console.clear_screen();
    }
    int end_status(const Text& prompt) {
        console.locate(5, 1, 1, 7, 7);
        try {
            console.read_line(prompt);
        } catch (const ProgramExit& exit) {
            return exit.status;
        }
        ADD_FAILURE() << "read_line returned";
        return -1;
    }
};

TEST_F(LineInputEndTest, CtrlCMovesTheCursorToTheLineEndThenEndsByBreak) {
    for (const Key& k : keys("abc", home, ins, ctrl('C'), "never")) fake.keyboard.press(k);
    EXPECT_EQ(end_status("> "), 0);
    ExpectedScreen e;
    e.text(5, 1, "> abc", 0x07);
    EXPECT_TRUE(SameCells(console.screen(), e.s));
    EXPECT_EQ(console.screen().row, 5);
    EXPECT_EQ(console.screen().column, 6);
    EXPECT_TRUE(console.screen().cursor_visible);
}

TEST_F(LineInputEndTest, BreakAndSignalEventsEndTheWait) {
    struct Case {
        KeyEvent event;
        int status;
    } cases[] = {{KeyEvent::Break, 0}, {KeyEvent::Terminate, 1}, {KeyEvent::Hangup, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.event));
        testing::FakeMachine m;
        m.system.out_redirected = true;
        Console con{m.machine()};
        con.start_up();
        m.keyboard.type("ab");
        m.keyboard.event(c.event);
        m.keyboard.line("never");
        con.locate(5, 1);
        EXPECT_THROW(con.read_line(""), ProgramExit);
        ASSERT_EQ(m.system.exits.size(), 1u);
        EXPECT_EQ(m.system.exits[0], c.status);
        EXPECT_EQ(con.screen().at(5, 1).ch, 'a');
        EXPECT_EQ(con.screen().at(5, 2).ch, 'b');
    }
}

TEST_F(LineInputEndTest, MarksFoundAtTheBreakCheckEndTheProgramBeforeAnyKeyIsTaken) {
    struct Case {
        bool break_mark, terminated;
        int status;
    } cases[] = {{true, false, 0}, {false, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        testing::FakeMachine m;
        m.system.out_redirected = true;
        Console con{m.machine()};
        con.start_up();
        m.keyboard.line("never");
        m.keyboard.break_mark = c.break_mark;
        m.keyboard.terminated = c.terminated;
        con.locate(5, 1);
        EXPECT_THROW(con.read_line(""), ProgramExit);
        ASSERT_EQ(m.system.exits.size(), 1u);
        EXPECT_EQ(m.system.exits[0], c.status);
        EXPECT_EQ(con.screen().at(5, 1).ch, ' ');
    }
}

}  // namespace
}  // namespace novex
