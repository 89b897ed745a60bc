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

// The count, which looks at eight bytes at a time, against the splitter: every pattern of blanks
// and other bytes up to twelve long, and longer texts that end at every place within a word.
TEST(TextGroups, TheCountIsWhatTheSplitterFinds) {
    std::vector<std::string> texts;
    for (size_t length = 0; length <= 12; ++length) {
        for (unsigned pattern = 0; pattern < (1u << length); ++pattern) {
            std::string t;
            for (size_t k = 0; k < length; ++k) t += (pattern >> k & 1) ? 'G' : ' ';
            texts.push_back(t);
        }
    }
    uint32_t seed = 12345;
    for (size_t length = 13; length <= 80; ++length) {
        for (int round = 0; round < 40; ++round) {
            std::string t;
            for (size_t k = 0; k < length; ++k) {
                seed = seed * 1103515245 + 12345;
                // Blanks, their neighbours' codes and bytes with the top bit set.
                static constexpr char bytes[] = {' ', ' ', ' ', 'A', '\x1f', '!', '\xa0', '\xff'};
                t += bytes[(seed >> 16) % sizeof bytes];
            }
            texts.push_back(t);
        }
    }
    for (const std::string& t : texts) {
        size_t groups = 0;
        for_each_group(t, [&](std::string_view) { ++groups; });
        ASSERT_EQ(count_groups(t), groups) << testing::PrintToString(t);
    }
}

}  // namespace
}  // namespace novex
