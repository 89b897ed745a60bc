// The check by the ARRL's counting rules, from the published examples, the relay's queries, and
// every form of the round-trip fixtures written and read back.
#include "record/arrl_check.h"

#include <gtest/gtest.h>

#include <map>

#include "record/testing/record_fixtures.h"

namespace novex {
namespace {

LogRecord record_of(const std::vector<Text>& lines) {
    MessageForm form;
    for (size_t k = 0; k < lines.size(); ++k) form.text_lines[k] = lines[k];
    return LogRecord(form, lines.size());
}

TEST(ArrlCheck, CountsGroupsAsThePublishedExamplesDo) {
    struct Case {
        std::vector<Text> lines;
        std::string check;
    };
    const Case cases[] = {
        {{"NEW YORK CITY"}, "3"},
        {{"527B"}, "1"},
        {{"W1YL/4"}, "1"},
        {{"860 594 0301"}, "3"},
        {{"CU ON 7013R5"}, "3"},
        {{"ARL FORTY SIX X DO YOU WANT THE 304/BA EQUIPMENT QUERY THE SIX DASH B TYPE IS NO "
          "LONGER AVAILABLE X CU ON 7013R5 73"},
         "ARL 25"},
        // The same text as typed on three lines, ARL at the end of one and its number on the next.
        {{"X DO YOU WANT THE ARL", "FORTY SIX", "END"}, "ARL 8"},
        {{"ARL SIXTEEN"}, "ARL 2"},
        {{"ARL 46 IS NOT SPELLED"}, "5"},
        {{"CARL FORTY", "ARL"}, "3"},
        {{"HAPPY BIRTHDAY FROM", "ALL OF US", "END"}, "6"},
        {{"  TWO   WORDS  ", "", "END"}, "2"},
        {{"END"}, "0"},
        {{"END OF", "END"}, "2"},
        {std::vector<Text>(12, "A B"), "24"},
        {{"A / B"}, "3"},
    };
    for (const Case& c : cases) {
        const LogRecord r = record_of(c.lines);
        EXPECT_EQ(check_text(message_check(r)), c.check) << c.lines[0];
        // The text excludes END, and only END.
        EXPECT_EQ(message_text(r).size(), c.lines.size() - (c.lines.back() == "END" ? 1 : 0))
            << c.lines[0];
    }
}

// ARL is looked for sixteen places at a time in pieces of 64: found wherever it stands in lines
// of every length around one look and two, and across the end of a piece, and the letters apart
// are no ARL.
TEST(ArrlCheck, FindsArlAtEveryPlaceOfALine) {
    for (size_t before = 0; before <= 132; before = before == 40   ? 58
                                                    : before == 68 ? 122
                                                                   : before + 1) {
        for (size_t after = 0; after <= 20; ++after) {
            const Text blanks(before, ' '), tail(after, 'X');
            const Text line = blanks + "ARL FIVE " + tail;
            const std::string groups = std::to_string(2 + (after ? 1 : 0));
            EXPECT_EQ(check_text(message_check(record_of({line}))), "ARL " + groups) << line;
            const Text apart = blanks + "AR L FIVE " + tail;
            EXPECT_EQ(check_text(message_check(record_of({apart}))),
                      std::to_string(3 + (after ? 1 : 0)))
                << apart;
        }
    }
}

TEST(ArrlCheck, WarnsOfWhatARelayWouldQuery) {
    const std::string phone = " (a telephone number goes as groups of three and four figures)";
    struct Case {
        std::vector<Text> lines;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {{"ARL FORTY SIX X DO YOU WANT THE 304/BA EQUIPMENT QUERY THE SIX DASH B TYPE IS NO "
          "LONGER AVAILABLE X CU ON 7013R5 73"},
         {}},
        {{"CALL HOME. WHEN?"},
         {"group 2, HOME.: write HOME X (a period is X)",
          "group 3, WHEN?: write WHEN QUERY (punctuation is spelled out)"}},
        {{"CALL 860-594-0301 OR 594-0301", "OR (860)594-0301 OR 8605940301 OR 5940301"},
         {"group 2, 860-594-0301: write 860 594 0301" + phone,
          "group 4, 594-0301: write 594 0301" + phone,
          "group 6, (860)594-0301: write 860 594 0301" + phone,
          "group 8, 8605940301: write 860 594 0301" + phone}},
        {{"12-25-2026 IT'S A,B,,C"},
         {"group 1, 12-25-2026: write 12 DASH 25 DASH 2026 (punctuation is spelled out)",
          "group 2, IT'S: write ITS (an apostrophe is dropped)",
          "group 3, A,B,,C: write A COMMA B COMMA COMMA C (punctuation is spelled out)"}},
        {{"A~B CAF\x82"},
         {"group 1, A~B: spell \"~\" out or leave it out (a relay sends letters, figures and / "
          "only)",
          "group 2, CAF\x82: a relay cannot send \"\x82\": write it with the letters A to Z"}},
        {{"SEE YOU THEN X", "END"}, {"group 4, X: X is never the last group of a text"}},
        {{"X MARKS THE SPOT"}, {}},
        {{"A B C D E F G H I J K L M N O P Q R S T U V W X Y Z"},
         {"26 groups: a text should hold no more than 25"}},
        {{"ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE TEN ELEVEN TWELVE THIRTEEN FOURTEEN "
          "FIFTEEN SIXTEEN SEVENTEEN EIGHTEEN NINETEEN TWENTY THIRTY FORTY FIFTY SIXTY SEVENTY"},
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_warnings(message_text(record_of(c.lines))), c.warnings) << c.lines[0];
    }
}

TEST(ArrlCheck, EveryFixtureRecordReadBackHasItsCheckAndQueries) {
    struct Expected {
        std::string check;
        std::vector<std::string> warnings;
    };
    const auto equals = [](size_t n) {
        std::string write;
        for (size_t k = 0; k < n; ++k) write += k ? " EQUALS" : "EQUALS";
        return ": write " + write + " (punctuation is spelled out)";
    };
    const std::map<std::string, Expected> expected = {
        {"worked example", {"6", {}}},
        {"empty fields", {"0", {}}},
        {"255 characters everywhere", {"12", {}}},
        {"fields holding labels", {"7", {}}},
        {"lines of =",
         {"2",
          {"group 1, " + std::string(78, '=') + equals(78),
           "group 2, " + std::string(80, '=') + equals(80)}}},
        {"code page 437 and control codes",
         {"5",
          {"group 1, \x10\x11\x13\x16\x17\x18\x19: a relay cannot send \"\x10\": write it with "
           "the letters A to Z",
           "group 1, \x10\x11\x13\x16\x17\x18\x19: a relay cannot send \"\x11\": write it with "
           "the letters A to Z",
           "group 1, \x10\x11\x13\x16\x17\x18\x19: a relay cannot send \"\x13\": write it with "
           "the letters A to Z",
           "group 1, \x10\x11\x13\x16\x17\x18\x19: a relay cannot send \"\x16\": write it with "
           "the letters A to Z",
           "group 1, \x10\x11\x13\x16\x17\x18\x19: a relay cannot send \"\x17\": write it with "
           "the letters A to Z",
           "group 1, \x10\x11\x13\x16\x17\x18\x19: a relay cannot send \"\x18\": write it with "
           "the letters A to Z",
           "group 1, \x10\x11\x13\x16\x17\x18\x19: a relay cannot send \"\x19\": write it with "
           "the letters A to Z",
           "group 2, \x80: a relay cannot send \"\x80\": write it with the letters A to Z"}}},
        {"END on line 12", {"11", {}}},
        {"twelve lines without END", {"48", {"48 groups: a text should hold no more than 25"}}},
    };
    const auto forms = testing::probing_forms();
    std::vector<MessageForm> written;
    for (const auto& [label, form] : forms) written.push_back(form);
    const std::vector<testing::RecordRead> read =
        testing::records_read_back(testing::log_of(written));
    ASSERT_EQ(read.size(), forms.size());
    for (size_t k = 0; k < forms.size(); ++k) {
        const std::string& label = forms[k].first;
        ASSERT_EQ(expected.count(label), 1u) << label;
        const LogRecord& r = read[k].record;
        EXPECT_EQ(check_text(message_check(r)), expected.at(label).check) << label;
        EXPECT_EQ(text_warnings(message_text(r)), expected.at(label).warnings) << label;
    }
}

}  // namespace
}  // namespace novex
