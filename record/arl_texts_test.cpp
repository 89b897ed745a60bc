// The ARRL's numbered radiograms: the table read as the list numbers them, and the texts of a
// message spelled out with their fill-ins.
#include "record/arl_texts.h"

#include <gtest/gtest.h>

#include "record/text_groups.h"

namespace novex {
namespace {

TEST(ArlTexts, EachEntryIsSentAsItsNumberSpelledOut) {
    int last = 0;
    for (const ArlText& t : arl_texts()) {
        EXPECT_GT(t.number, last) << t.words;
        EXPECT_EQ(t.words, spelled_out(t.number)) << t.number;
        EXPECT_EQ(arl_text(t.number), &t);
        EXPECT_EQ(arl_text(t.words), &t);
        last = t.number;
    }
    EXPECT_EQ(arl_texts().size(), 48u);  // 1 to 26, 46, 47, 50 to 69
    EXPECT_EQ(arl_text(72), nullptr);
    EXPECT_EQ(spelled_out(0), "");
    EXPECT_EQ(spelled_out(100), "");
}

TEST(ArlTexts, MeaningsCarryTheirFillIns) {
    struct Case {
        Text text;
        std::vector<std::string> meanings;
    };
    const Case cases[] = {
        {"ARL FORTY SIX X HAVE FUN",
         {"ARL FORTY SIX: Greetings on your birthday and best wishes for many more to come."}},
        {"ARL SIXTY TWO CHRISTMAS X LOVE MOM",
         {"ARL SIXTY TWO: Greetings and best wishes to you for a pleasant CHRISTMAS holiday "
          "season."}},
        {"ARL SIXTY FIVE BOSTON X MAR 5 X SEE YOU",
         {"ARL SIXTY FIVE: Arriving BOSTON on MAR 5. Please arrange to meet me there."}},
        {"ARL SIXTY FOUR NEWINGTON ARL FIFTY",
         {"ARL SIXTY FOUR: Arrived safely at NEWINGTON.",
          "ARL FIFTY: Greetings by Amateur Radio."}},
        {"ARL SIXTY X", {"ARL SIXTY: Wishing you the best of everything on ___."}},
        {"ARL SIXTY ONE",
         {"ARL SIXTY ONE: Wishing you a very Merry Christmas and a Happy New Year."}},
        {"ARL SEVENTY TWO", {"ARL SEVENTY TWO: not on the ARRL's list of numbered radiograms"}},
        {"CARL FORTY SIX ARL", {}},
    };
    for (const Case& c : cases) {
        const std::vector<Text> lines = {c.text};
        EXPECT_EQ(arl_meanings(text_groups(lines)), c.meanings) << c.text;
    }
}

}  // namespace
}  // namespace novex
