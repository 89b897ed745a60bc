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

constexpr uint8_t prompt_red = 0x0C;   // 12 on 0
constexpr uint8_t review_cyan = 0x0B;  // 11 on 0
constexpr uint8_t question_green = 0x0A;

const std::string question = "Is the Above Data Correct? [Y for Yes / N for No]: ";

// The menu pass with "e", an empty header, then the given keys; the test looks at the screen
// where the keys run out.
void run_until_keys_run_out(EditorRig& rig, const std::vector<std::string>& typed) {
    rig.lines({"e", "", "", "", "", "", "", ""});
    rig.lines(typed);
    EXPECT_THROW(menu_pass(rig.console, rig.state), ScriptExhausted);
}

struct Leftover {
    std::vector<std::string> typed;  // answers before the keys run out
    std::string prompt;              // the prompt then shown
    int wiped_to;                    // the last column of row 5 that the wipes reached
    int left_from;                   // where the remainder of the longer answer begins ...
    std::string left;                // ... and what it is
};

class AddresseeWipes : public ::testing::TestWithParam<Leftover> {};

TEST_P(AddresseeWipes, LeaveWhatALongerAnswerWroteBeyondThem) {
    const Leftover& c = GetParam();
    EditorRig rig;
    run_until_keys_run_out(rig, c.typed);

    ExpectedScreen e = testing::menu_screen_with_answer("e");
    e.blanks(5, 1, c.wiped_to, prompt_red)
        .text(5, c.left_from, c.left, prompt_red)
        .text(5, 1, c.prompt, prompt_red);
    EXPECT_TRUE(SameCells(rig.screen(), e.s));
}

const std::string sixty = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567";

INSTANTIATE_TEST_SUITE_P(
    Row5, AddresseeWipes,
    ::testing::Values(
        // "TO: " and 60 characters reach column 64; the 52 blanks after it leave 53 to 64.
        Leftover{{sixty}, "Address Line 1 : ", 52, 53, sixty.substr(48)},
        // The 70 blanks after the first address line cover that, and leave 71 to 77.
        Leftover{{sixty, sixty}, "Address Line 2 : ", 70, 71, sixty.substr(53)}));

TEST(Review, AValueTooLongForItsRowMovesOnAndIsOverwrittenThere) {
    EditorRig rig;
    const std::string city = "LONG CITY NAME LONG CITY NAME LONG CITY NAME LONG CITY NAME ABCDEF";
    ASSERT_EQ(city.size(), 66u);
    run_until_keys_run_out(rig, {"w. smith", "12 elm st", "apt 4", city, "ny", "10001",
                                 "(555)555-1234", "fred", "w1aw"});

    ExpectedScreen e = testing::menu_screen_with_answer("e");
    // Row 5: the wipes, the part of "City : " and its answer beyond them, the heading.
    e.blanks(5, 1, 70, prompt_red).text(5, 71, city.substr(63), prompt_red);
    e.text(5, 1, "YOU ENTERED: ", review_cyan);
    e.text(6, 1, "To: W. SMITH", review_cyan);
    e.text(7, 1, "Address: 12 ELM ST", review_cyan);
    e.text(8, 1, "Address: APT 4", review_cyan);
    // The city and its separator do not fit behind "City: " and go to row 10, the state and
    // its separator on to row 11; rows 10 and 11 then write over their beginnings.
    e.text(9, 1, "City: ", review_cyan);
    e.text(10, 1, city + "   State: ", review_cyan);
    e.text(11, 1, "NY   Zip Code: 10001", review_cyan);
    e.text(10, 1, "Telephone: (555)555-1234", review_cyan);
    e.text(11, 1, "From: FRED", review_cyan);
    e.text(12, 1, "From Call: W1AW", review_cyan);
    e.text(13, 1, question, question_green);
    EXPECT_TRUE(SameCells(rig.screen(), e.s));
    EXPECT_EQ(rig.screen().row, 13);
    EXPECT_EQ(rig.screen().column, 52);
    EXPECT_EQ(rig.screen().start_line, 7);
    EXPECT_EQ(rig.screen().stop_line, 7);
}

TEST(Review, RejectionBlanksTheWorkAreaAndAsksAgainWithTheUnderlineCursor) {
    EditorRig rig;
    rig.lines({"e", "w1aw", "k1abc", "r", "hx", "jan 5", "1830z", "42"});
    rig.lines({"a", "b", "c", "d", "e", "f", "g", "h", "i", "n"});
    EXPECT_THROW(menu_pass(rig.console, rig.state), ScriptExhausted);

    ExpectedScreen e = testing::menu_screen_with_answer("e");
    e.text(3, 21, "w1aw", testing::field_yellow)
        .text(3, 46, "k1abc", testing::field_yellow)
        .text(3, 64, "r", testing::field_yellow)
        .text(3, 78, "hx", testing::field_yellow)
        .text(4, 11, "jan 5", testing::field_yellow)
        .text(4, 38, "1830z", testing::field_yellow)
        .text(4, 70, "42", testing::field_yellow);
    // Columns 1 to 79 of rows 5 to 21 are blank, the prompt and command of row 21 gone; only
    // column 80 keeps the strip.
    for (int row = 5; row <= 21; ++row) e.blanks(row, 1, 79, question_green);
    e.text(5, 1, "TO: ", prompt_red);
    EXPECT_TRUE(SameCells(rig.screen(), e.s));
    EXPECT_EQ(rig.screen().row, 5);
    EXPECT_EQ(rig.screen().column, 5);
    EXPECT_EQ(rig.screen().start_line, 7);
    EXPECT_EQ(rig.screen().stop_line, 7);
}

// A block is typed before each answer; the form must hold the block typed before the answer
// that accepted, and every key must have been taken.
struct ReviewAnswer {
    std::vector<std::string> answers;  // every review answer in turn; all but the last reject
};

void PrintTo(const ReviewAnswer& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.answers);
}

class ReviewQuestion : public ::testing::TestWithParam<ReviewAnswer> {};

std::vector<std::string> block(const std::string& tag) {
    std::vector<std::string> typed;
    for (const char* field : {"to", "a1", "a2", "city", "st", "zip", "tel", "from", "call"})
        typed.push_back(tag + field);
    return typed;
}

TEST_P(ReviewQuestion, OnlyNAloneRejectsAndTheBlockIsAskedAgain) {
    const std::vector<std::string>& answers = GetParam().answers;
    EditorRig rig;
    for (size_t i = 0; i < answers.size(); ++i) {
        rig.lines(block("p" + std::to_string(i)));
        rig.lines({answers[i]});
    }
    MessageForm form;
    enter_addressee(rig.console, form);

    const std::string last = "P" + std::to_string(answers.size() - 1);
    EXPECT_THAT(
        testing::form_fields(form),
        ::testing::IsSupersetOf(
            {"to=" + last + "TO", "address_line_1=" + last + "A1", "address_line_2=" + last + "A2",
             "city=" + last + "CITY", "state=" + last + "ST", "zip_code=" + last + "ZIP",
             "telephone=" + last + "TEL", "from=" + last + "FROM", "from_call=" + last + "CALL"}));
    // Every key was taken: no block was asked more or fewer times than the answers say.
    EXPECT_TRUE(rig.keyboard.script.empty() && rig.keyboard.buffer.empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, ReviewQuestion,
                         ::testing::Values(ReviewAnswer{{"y"}}, ReviewAnswer{{""}},
                                           ReviewAnswer{{"no"}}, ReviewAnswer{{"NO"}},
                                           ReviewAnswer{{" N"}}, ReviewAnswer{{"N "}},
                                           ReviewAnswer{{"yes"}}, ReviewAnswer{{"N", "y"}},
                                           ReviewAnswer{{"n", "Y"}},
                                           ReviewAnswer{{"N", "n", "N", "ok"}}));

}  // namespace
}  // namespace novex
