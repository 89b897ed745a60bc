// The advice on a text by the ARRL's rules: for each text the check as typed, the text as it
// should be sent with the check it would have, and what is queried.
#include "record/text_advice.h"

#include <gtest/gtest.h>

#include "record/arrl_check.h"

namespace novex {
namespace {

std::string joined(const std::vector<std::string>& groups) {
    std::string s;
    for (const std::string& g : groups) s += (s.empty() ? "" : " ") + g;
    return s;
}

TEST(TextAdvice, EachRuleGivesTheTextAsItShouldBeSentAndItsCheck) {
    struct Case {
        Text text;
        std::string check;  // as typed
        std::string sent;   // as it should be sent ("" when it goes as typed)
        std::string sent_check;
        std::vector<std::string> queries;
    };
    const Case cases[] = {
        // The published examples go as typed, without a query.
        {"ARL FORTY SIX X DO YOU WANT THE 304/BA EQUIPMENT QUERY THE SIX DASH B TYPE IS NO "
         "LONGER AVAILABLE X CU ON 7013R5 73",
         "ARL 25",
         "",
         "ARL 25",
         {}},
        {"ARL FIFTY ARL SIXTY ONE", "ARL 5", "", "ARL 5", {}},
        {"ARL SIXTY TWO CHRISTMAS X LOVE MOM", "ARL 7", "", "ARL 7", {}},
        {"CU ON 146.52",
         "3",
         "CU ON 146R52",
         "3",
         {"group 3, 146.52: write 146R52 (a decimal point is R)"}},
        {"SEE WWW.ARRL.ORG",
         "2",
         "SEE WWW DOT ARRL DOT ORG",
         "6",
         {"group 2, WWW.ARRL.ORG: write WWW DOT ARRL DOT ORG (an address spells . as DOT and @ "
          "as AT)"}},
        {"MAIL W1AW@ARRL.NET",
         "2",
         "MAIL W1AW AT ARRL DOT NET",
         "6",
         {"group 2, W1AW@ARRL.NET: write W1AW AT ARRL DOT NET (an address spells . as DOT and @ "
          "as AT)"}},
        {"J.D. SMITH",
         "2",
         "J D SMITH",
         "3",
         {"group 1, J.D.: write J D (initials are groups of their own)"}},
        {"MEET IN ST. LOUIS",
         "4",
         "MEET IN ST LOUIS",
         "4",
         {"group 3, ST.: write ST (an abbreviation's period is dropped)"}},
        {"COMING HOME.",
         "2",
         "COMING HOME",
         "2",
         {"group 2, HOME.: write HOME (the final period is dropped: X is never the last group)"}},
        {"HOME SOON. LOVE",
         "3",
         "HOME SOON X LOVE",
         "4",
         {"group 2, SOON.: write SOON X (a period is X)"}},
        {"HOME SOON; LOVE",
         "3",
         "HOME SOON X LOVE",
         "4",
         {"group 2, SOON;: write SOON X (a semicolon is X, as a period)"}},
        {"DON'T WORRY",
         "2",
         "DONT WORRY",
         "2",
         {"group 1, DON'T: write DONT (an apostrophe is dropped)"}},
        {"ARL 46",
         "2",
         "ARL FORTY SIX",
         "ARL 3",
         {"group 1, ARL 46: write ARL FORTY SIX (ARL numbers are spelled out)"}},
        {"ARL FORTY-SIX",
         "2",
         "ARL FORTY SIX",
         "ARL 3",
         {"group 1, ARL FORTY-SIX: write ARL FORTY SIX (an ARL number is spelled out without a "
          "dash)"}},
        {"ARL SEVENTY TWO",
         "ARL 3",
         "",
         "ARL 3",
         {"group 2, ARL SEVENTY TWO: not on the ARRL's list of numbered radiograms; ask the "
          "originator what was meant"}},
        {"ARL 72",
         "2",
         "",
         "2",
         {"group 2, 72: ARL 72 is not on the ARRL's list of numbered radiograms (FSD-3)"}},
        {"ARL SEVENTY-TWO",
         "2",
         "",
         "2",
         {"group 2, SEVENTY-TWO: ARL SEVENTY TWO is not on the ARRL's list of numbered "
          "radiograms (FSD-3)"}},
        {"WHY NOT?",
         "2",
         "WHY NOT QUERY",
         "3",
         {"group 2, NOT?: write NOT QUERY (punctuation is spelled out)"}},
        {"DON'T GO.",
         "2",
         "DONT GO",
         "2",
         {"group 1, DON'T: write DONT (an apostrophe is dropped)",
          "group 2, GO.: write GO (the final period is dropped: X is never the last group)"}},
    };
    for (const Case& c : cases) {
        const std::vector<Text> lines = {c.text};
        EXPECT_EQ(check_text(text_check(lines)), c.check) << c.text;
        const TextAdvice advice = text_advice(text_groups(lines));
        EXPECT_EQ(advice.queries, c.queries) << c.text;
        const std::string sent = joined(advice.sent);
        EXPECT_EQ(sent, c.sent.empty() ? c.text : c.sent) << c.text;
        EXPECT_EQ(advice.rewritten, !c.sent.empty()) << c.text;
        EXPECT_EQ(check_text(text_check(std::vector<Text>{sent})), c.sent_check) << c.text;
    }
}

}  // namespace
}  // namespace novex
