// The group splitter: runs between blanks, whatever else a group holds.
#include "record/text_groups.h"

#include <gtest/gtest.h>

namespace novex {
namespace {

TEST(TextGroups, AGroupIsARunBetweenBlanks) {
    struct Case {
        std::string text;
        std::vector<std::string_view> groups;
        std::string joined;
    };
    const Case cases[] = {
        {"", {}, ""},
        {"   ", {}, ""},
        {"HAPPY BIRTHDAY", {"HAPPY", "BIRTHDAY"}, "HAPPY BIRTHDAY"},
        {"  TWO   BLANKS  ", {"TWO", "BLANKS"}, "TWO BLANKS"},
        {"A\tB", {"A\tB"}, "A\tB"},  // only the blank divides
        {"X\xFFY \x80", {"X\xFFY", "\x80"}, "X\xFFY \x80"},
        {"860-594-0301 ARL FORTY", {"860-594-0301", "ARL", "FORTY"}, "860-594-0301 ARL FORTY"},
    };
    for (const Case& c : cases) {
        const std::vector<Text> lines = {c.text};
        EXPECT_EQ(text_groups(lines), c.groups) << c.text;
        EXPECT_EQ(joined_groups(c.text), c.joined) << c.text;
        std::string line = "NR";
        append_groups(line, c.text);
        EXPECT_EQ(line, c.joined.empty() ? "NR" : "NR " + c.joined) << c.text;
    }
}

TEST(TextGroups, LinesAreSplitInTurnAndNoGroupRunsAcrossALineEnd) {
    const std::vector<Text> lines = {"ONE TWO", "", "THREE", "FOUR  "};
    EXPECT_EQ(text_groups(lines), (std::vector<std::string_view>{"ONE", "TWO", "THREE", "FOUR"}));
}

}  // namespace
}  // namespace novex
