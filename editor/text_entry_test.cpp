#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/testing/editor_rig.h"

namespace novex {
namespace {

using testing::EditorRig;
using testing::ExpectedScreen;
using testing::SameCells;
using testing::ScriptExhausted;

constexpr uint8_t green = 0x0A;       // 10 on 0
constexpr uint8_t cyan = 0x0B;        // 11 on 0
constexpr uint8_t white = 0x0F;       // 15 on 0
constexpr uint8_t brown = 0x06;       // 6 on 0
constexpr uint8_t red_prompt = 0x0C;  // 12 on 0
constexpr uint8_t label = 0x1E;       // 14 on 1
constexpr uint8_t ruler = 0x4E;       // 14 on 4

const std::string first_instruction =
    "Enter Message now... 78 characters per line maximum. TYPE END on Line by ";
const std::string ruler_text =
    " ----|----|----|----|----|----|----|----|----|----|----|----|----|----|----";

// The menu command, an empty header and a short addressee block, accepted. The keys given
// follow the start prompt's Enter.
void type_up_to_the_text(EditorRig& rig) {
    rig.lines({"e"});
    read_menu_command(rig.console, rig.state);
    rig.lines({"", "", "", "", "", "", ""});
    rig.lines({"a", "b", "c", "d", "e", "f", "g", "h", "i", "y"});
}

// Rows 20 and 21 with the instructions on the shaded rows.
void instructions(ExpectedScreen& e) {
    e.text(20, 1, first_instruction, brown).text(21, 1, "itself to end message.", brown);
}

// The screen once the ruler stands and before the first line is typed.
ExpectedScreen text_screen() {
    ExpectedScreen e = testing::menu_screen();
    e.text(5, 1, ruler_text, ruler);
    for (int row = 6; row <= 19; ++row) e.blanks(row, 1, 73, white);
    instructions(e);
    return e;
}

void typed_line(ExpectedScreen& e, int n, const std::string& typed) {
    e.text(5 + n, 1, "> " + typed, cyan);
    const std::string number = std::to_string(n);
    e.text(5 + n, 77, std::string(4 - number.size(), ' ') + number, label);
}

TEST(TextEntry, ClearsTheReviewAndWaitsAtTheStartPrompt) {
    EditorRig rig;
    type_up_to_the_text(rig);
    EXPECT_THROW(compose_message(rig.console, rig.state), ScriptExhausted);

    ExpectedScreen e = testing::menu_screen_with_answer("e");
    // What the 67 blanks leave of row 5: the end of the addressee wipes, then the shade.
    e.blanks(5, 68, 3, red_prompt);
    for (int row = 5; row <= 19; ++row) e.blanks(row, 1, 67, green);
    instructions(e);
    e.text(8, 1, "PRESS ENTER TO BEGIN MESSAGE: ", white);
    EXPECT_TRUE(SameCells(rig.screen(), e.s));
    EXPECT_EQ(rig.screen().row, 8);
    EXPECT_EQ(rig.screen().column, 31);
    EXPECT_EQ(rig.screen().start_line, 7);
    EXPECT_EQ(rig.screen().stop_line, 7);
}

TEST(TextEntry, TwelveLinesAreNumberedAndTheSignatureFollowsOnRow18) {
    EditorRig rig;
    type_up_to_the_text(rig);
    rig.lines({""});
    std::vector<std::string> lines;
    for (int n = 1; n <= 12; ++n) lines.push_back("line number " + std::to_string(n));
    rig.lines(lines);
    EXPECT_THROW(compose_message(rig.console, rig.state), ScriptExhausted);

    ExpectedScreen e = text_screen();
    for (int n = 1; n <= 12; ++n) typed_line(e, n, lines[static_cast<size_t>(n - 1)]);
    e.text(18, 1, "TYPE YOUR SIGNATURE: ", green);
    EXPECT_TRUE(SameCells(rig.screen(), e.s));
    EXPECT_EQ(rig.screen().row, 18);
    EXPECT_EQ(rig.screen().column, 22);
}

TEST(TextEntry, TheNextPromptWritesOverTheContinuationOfA79CharacterLine) {
    EditorRig rig;
    type_up_to_the_text(rig);
    std::string long_line;
    for (int i = 0; i < 79; ++i) long_line += static_cast<char>('a' + i % 26);
    rig.lines({"", long_line});
    EXPECT_THROW(compose_message(rig.console, rig.state), ScriptExhausted);

    ExpectedScreen e = text_screen();
    // The label covers the last four characters of row 6; the 79th went to row 7, where the
    // second line's prompt now stands.
    typed_line(e, 1, long_line.substr(0, 78));
    e.text(7, 1, "> ", cyan);
    EXPECT_TRUE(SameCells(rig.screen(), e.s));
    EXPECT_EQ(rig.screen().row, 7);
    EXPECT_EQ(rig.screen().column, 3);
}

TEST(TextEntry, EndOnLine1ThenTheClosingMessageAndACleanWorkArea) {
    EditorRig rig;
    type_up_to_the_text(rig);
    rig.lines({"", "end", "mary"});
    const MessageForm form = compose_message(rig.console, rig.state);

    ExpectedScreen closing = text_screen();
    typed_line(closing, 1, "end");
    closing.text(7, 1, "TYPE YOUR SIGNATURE: mary", green);
    closing.blanks(20, 1, 73, cyan).blanks(21, 1, 73, cyan);
    closing.text(19, 1, "End of Message, writing to file: NOVEX.TXT", green);
    ASSERT_EQ(rig.keyboard.pauses.size(), 1u);
    EXPECT_NEAR(rig.keyboard.pauses[0].length, 55, 1e-9);
    EXPECT_TRUE(SameCells(rig.keyboard.pauses[0].shown, closing.s));

    // What the files are written on: column 80 keeps the label's last digit and the strip.
    ExpectedScreen handed_over = testing::menu_screen();
    for (int row = 5; row <= 21; ++row) handed_over.blanks(row, 1, 79, green);
    handed_over.text(6, 80, "1", label);
    EXPECT_TRUE(SameCells(rig.screen(), handed_over.s));
    EXPECT_EQ(rig.screen().row, 22);
    EXPECT_EQ(rig.screen().column, 1);
    EXPECT_EQ(rig.console.foreground(), 10);
    EXPECT_EQ(rig.console.background(), 0);

    EXPECT_EQ(form.text_lines[0], "END");
    EXPECT_EQ(form.signature, "MARY");
}

struct TypedText {
    std::vector<std::string> typed;  // the text lines, then the signature
    std::vector<std::string> lines;  // the twelve stored lines
    std::string signature;
};

void PrintTo(const TypedText& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.typed);
}

class StoredText : public ::testing::TestWithParam<TypedText> {};

TEST_P(StoredText, HoldsTheLinesUpToTheEndLineAndTheSignature) {
    const TypedText& c = GetParam();
    EditorRig rig;
    type_up_to_the_text(rig);
    rig.lines({""});
    rig.lines(c.typed);
    const MessageForm form = compose_message(rig.console, rig.state);

    EXPECT_THAT(form.text_lines, ::testing::ElementsAreArray(c.lines));
    EXPECT_EQ(form.signature, c.signature);
    EXPECT_TRUE(rig.keyboard.script.empty() && rig.keyboard.buffer.empty());
}

std::vector<std::string> twelve(std::vector<std::string> first) {
    first.resize(12);
    return first;
}

std::vector<std::string> numbered(int count, const std::string& prefix) {
    std::vector<std::string> out;
    for (int n = 1; n <= count; ++n) out.push_back(prefix + std::to_string(n));
    return out;
}

std::vector<std::string> then(std::vector<std::string> v, const std::string& more) {
    v.push_back(more);
    return v;
}

const std::string seventy_nine = std::string(78, 'q') + "z";

INSTANTIATE_TEST_SUITE_P(
    Lines, StoredText,
    ::testing::Values(
        TypedText{{"first", "eNd", "sig"}, twelve({"FIRST", "END"}), "SIG"},
        TypedText{{"END", "sig"}, twelve({"END"}), "SIG"},
        // Only the word alone ends the text.
        TypedText{
            {" END", "END ", "ends", "end", "sig"}, twelve({" END", "END ", "ENDS", "END"}), "SIG"},
        // An empty line is a line like any other.
        TypedText{{"", "two", "", "end", "sig"}, twelve({"", "TWO", "", "END"}), "SIG"},
        // After twelve lines the next one is the signature, whatever it says.
        TypedText{then(numbered(12, "l"), "end"), numbered(12, "L"), "END"},
        // A line is kept whole, however much of it the screen shows.
        TypedText{{seventy_nine, "end", ""}, twelve({to_upper(seventy_nine), "END"}), ""}));

TEST(TextEntry, AShorterMessageAfterALongerOneHasItsLaterLinesEmpty) {
    EditorRig rig;
    type_up_to_the_text(rig);
    rig.lines({""});
    rig.lines(then(numbered(12, "old "), "sig"));
    compose_message(rig.console, rig.state);

    type_up_to_the_text(rig);
    rig.lines({"", "new 1", "end", "sig"});
    const MessageForm form = compose_message(rig.console, rig.state);
    EXPECT_THAT(form.text_lines, ::testing::ElementsAreArray(twelve({"NEW 1", "END"})));
}

}  // namespace
}  // namespace novex
