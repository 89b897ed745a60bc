// One whole message typed into the real program in a terminal, from the menu through the header,
// the addressee block and its review, the text and the signature to the closing message and the
// files; the review and the text screens are compared whole on the way.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/testing/menu_screen.h"
#include "platform/testing/scratch_dir.h"
#include "tests/harness/pty_session.h"

namespace novex {
namespace {

using e2e::PtySession;
using testing::ExpectedScreen;
using testing::field_yellow;
using testing::SameCells;

constexpr uint8_t prompt_red = 0x0C;
constexpr uint8_t review_cyan = 0x0B;
constexpr uint8_t green = 0x0A;
constexpr uint8_t white = 0x0F;
constexpr uint8_t brown = 0x06;
constexpr uint8_t label = 0x1E;
constexpr uint8_t ruler = 0x4E;

// Waits until the screen is the expected one; on failure shows the rows that differ.
void expect_screen(PtySession& s, const ExpectedScreen& e) {
    if (s.wait_until([&](const ScreenState& now) { return bool(SameCells(now, e.s)); }, 15)) return;
    EXPECT_TRUE(SameCells(s.screen(), e.s));
}

bool cursor_at(PtySession& s, int row, int column) {
    return s.wait_until(
        [&](const ScreenState& now) { return now.row == row && now.column == column; }, 15);
}

struct HeaderField {
    int row, column;
    std::string typed;
};
const std::vector<HeaderField> header = {
    {3, 21, "w1aw"},  {3, 46, "k1abc"}, {3, 64, "r"},  {3, 78, "hx"},
    {4, 11, "jan 5"}, {4, 38, "1830z"}, {4, 70, "42"},
};

struct Prompted {
    std::string prompt, typed;
};
const std::vector<Prompted> addressee = {
    {"TO: ", "w. smith"},
    {"Address Line 1 : ", "12 elm st"},
    {"Address Line 2 : ", "apt 4"},
    {"City : ", "newington"},
    {"STATE : ", "ct"},
    {"Zip Code : ", "06111"},
    {"Telephone [(AREA CODE)XXX-XXXX] : ", "(860)594-0200"},
    {"From: ", "mary jones"},
    {"CALL SIGN OR [NONE] :", "n1xyz"},
};

const std::vector<std::string> text = {"qst de w1aw", "net tonight at 8", "", "End"};

ExpectedScreen menu_with_header() {
    ExpectedScreen e = testing::menu_screen_with_answer("e");
    for (const HeaderField& f : header) e.text(f.row, f.column, f.typed, field_yellow);
    return e;
}

TEST(MessageEntry, OneWholeMessageFromTheMenuToTheFiles) {
    testing::ScratchDir dir;
    e2e::PtyOptions options;
    options.cwd = dir.path().string();
    PtySession s(options);
    ASSERT_TRUE(s.wait_for(21, 1, "ENTER YOUR COMMAND: ", 20));
    ASSERT_TRUE(cursor_at(s, 21, 21));
    s.send("e\r");

    for (const HeaderField& f : header) {
        ASSERT_TRUE(cursor_at(s, f.row, f.column)) << f.typed;
        s.send(f.typed + "\r");
    }
    for (const Prompted& p : addressee) {
        ASSERT_TRUE(s.wait_for(5, 1, p.prompt, 15)) << p.prompt;
        ASSERT_TRUE(cursor_at(s, 5, 1 + static_cast<int>(p.prompt.size()))) << p.prompt;
        s.send(p.typed + "\r");
    }

    const std::string question = "Is the Above Data Correct? [Y for Yes / N for No]: ";
    ExpectedScreen review = menu_with_header();
    review.blanks(5, 1, 70, prompt_red)
        .text(5, 1, "YOU ENTERED: ", review_cyan)
        .text(6, 1, "To: W. SMITH", review_cyan)
        .text(7, 1, "Address: 12 ELM ST", review_cyan)
        .text(8, 1, "Address: APT 4", review_cyan)
        .text(9, 1, "City: NEWINGTON   State: CT   Zip Code: 06111", review_cyan)
        .text(10, 1, "Telephone: (860)594-0200", review_cyan)
        .text(11, 1, "From: MARY JONES", review_cyan)
        .text(12, 1, "From Call: N1XYZ", review_cyan)
        .text(13, 1, question, green);
    expect_screen(s, review);
    ASSERT_TRUE(cursor_at(s, 13, 52));
    s.send("y\r");

    ASSERT_TRUE(s.wait_for(8, 1, "PRESS ENTER TO BEGIN MESSAGE: ", 15));
    s.send("\r");
    for (size_t i = 0; i < text.size(); ++i) {
        const int row = 6 + static_cast<int>(i);
        ASSERT_TRUE(s.wait_for(row, 1, "> ", 15)) << text[i];
        ASSERT_TRUE(cursor_at(s, row, 3)) << text[i];
        s.send(text[i] + "\r");
    }

    ExpectedScreen lines = menu_with_header();
    lines.text(5, 1, " ----|----|----|----|----|----|----|----|----|----|----|----|----|----|----",
               ruler);
    for (int row = 6; row <= 19; ++row) lines.blanks(row, 1, 73, white);
    for (size_t i = 0; i < text.size(); ++i) {
        const int row = 6 + static_cast<int>(i);
        lines.text(row, 1, "> " + text[i], review_cyan)
            .text(row, 77, "   " + std::to_string(i + 1), label);
    }
    lines.text(10, 1, "TYPE YOUR SIGNATURE: ", green);
    lines
        .text(20, 1, "Enter Message now... 78 characters per line maximum. TYPE END on Line by ",
              brown)
        .text(21, 1, "itself to end message.", brown);
    expect_screen(s, lines);
    ASSERT_TRUE(cursor_at(s, 10, 22));
    s.send("mary\r");

    EXPECT_TRUE(s.wait_for(19, 1, "End of Message, writing to file: NOVEX.TXT", 15));
    ASSERT_TRUE(s.wait_for(5, 1, "Files written!", 15));
    ASSERT_TRUE(s.wait_for(6, 1, "PRESS ENTER: ", 15));

    // The text went into the log in capitals, the empty line and the end line included.
    std::ifstream log(dir / "NOVEX.TXT", std::ios::binary);
    std::stringstream bytes;
    bytes << log.rdbuf();
    EXPECT_NE(bytes.str().find("QST DE W1AW\r\nNET TONIGHT AT 8\r\n\r\nEND\r\n"), std::string::npos)
        << bytes.str();

    s.send("\r");
    ASSERT_TRUE(s.wait_for(21, 1, "ENTER YOUR COMMAND: ", 15));
    expect_screen(s, testing::menu_screen_with_answer(""));
    s.send("x\r");
    EXPECT_EQ(s.wait_exit(15), 0);
}

}  // namespace
}  // namespace novex
