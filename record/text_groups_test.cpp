// The group splitter: runs between blanks, whatever else a group holds.
#include "record/text_groups.h"

#include <gtest/gtest.h>

#include <iterator>
#include <span>
#include <string>
#include <vector>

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

// The count, which looks at sixteen bytes at a time in pieces of 64, against the splitter: every
// pattern of blanks and other bytes up to twelve long, and longer texts that end at every place
// within a look and a piece; the group ARL looked for in the same texts and others.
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
    for (size_t length = 13; length <= 200; ++length) {
        for (int round = 0; round < 40; ++round) {
            std::string t;
            for (size_t k = 0; k < length; ++k) {
                seed = seed * 1103515245 + 12345;
                // Blanks, their neighbours' codes, bytes with the top bit set, and letters.
                static constexpr char bytes[] = {' ',    ' ',    ' ', 'A', 'R', 'L', 'A', 'R',
                                                 '\x1f', '\xa0', '!', 'Q', 'S', 'M', 'K', '\xff'};
                t += bytes[(seed >> 16) % sizeof bytes];
            }
            texts.push_back(t);
        }
    }
    // Groups like ARL and ARL itself, one or two blanks apart, so that ARL stands at every place.
    for (int round = 0; round < 2000; ++round) {
        static constexpr std::string_view groups[] = {"ARL", "AR", "RL", "XARL", "ARLX", "L", "A"};
        std::string t = round % 2 ? " " : "";
        while (t.size() < 40 + static_cast<size_t>(round % 160)) {
            seed = seed * 1103515245 + 12345;
            t += groups[(seed >> 16) % std::size(groups)];
            t += (seed >> 24) % 3 ? " " : "  ";
        }
        if (round % 3) t.pop_back();
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        size_t groups = 0;
        bool arl = false;
        for_each_group(t, [&](std::string_view g) {
            ++groups;
            arl = arl || g == "ARL";
        });
        const LineGroups both = count_groups_and_arl(t);
        ASSERT_EQ(both.groups, groups) << testing::PrintToString(t);
        ASSERT_EQ(both.arl_group, arl) << testing::PrintToString(t);
    }
    // The lines in turn, as one text each.
    const std::vector<std::string_view> lines(texts.end() - 12, texts.end());
    LineGroups each;
    for (std::string_view line : lines) {
        const LineGroups g = count_groups_and_arl(line);
        each.groups += g.groups;
        each.arl_group = each.arl_group || g.arl_group;
    }
    const LineGroups all = count_groups_and_arl(std::span<const std::string_view>(lines));
    EXPECT_EQ(all.groups, each.groups);
    EXPECT_EQ(all.arl_group, each.arl_group);
}

}  // namespace
}  // namespace novex
