// The check, the radiogram and the Winlink message split a text the same way: what the check
// counts is what the radiogram lays out and what the subject carries.
#include <gtest/gtest.h>

#include "log/forms/radiogram.h"
#include "log/forms/winlink_message.h"
#include "record/arrl_check.h"
#include "record/testing/worked_example.h"

namespace novex {
namespace {

// The groups of a radiogram's text: its lines between the two BTs.
std::vector<std::string> laid_out_groups(const std::vector<std::string>& lines) {
    std::vector<std::string> groups;
    bool in_text = false;
    for (const std::string& line : lines) {
        if (line == "BT") {
            if (in_text) break;
            in_text = true;
            continue;
        }
        if (!in_text) continue;
        size_t at = 0;
        while (at <= line.size()) {
            const size_t end = std::min(line.find(' ', at), line.size());
            groups.push_back(line.substr(at, end - at));
            at = end + 1;
        }
    }
    return groups;
}

TEST(GroupsAgree, TheCheckTheRadiogramAndTheSubjectSplitAlike) {
    const std::vector<std::string> texts = {
        "HAPPY BIRTHDAY",     "  LEADING AND   INNER  ", "ONE\tTAB GROUP",     "X\xFFY NBSP \x80",
        "860-594-0301 X 2R5", "A B C D E F G H I J K",   "ARL FORTY SIX   XX",
    };
    for (const std::string& text : texts) {
        MessageForm form = testing::worked_example_form();
        form.text_lines = {};
        form.text_lines[0] = text;
        form.text_lines[1] = "  " + text;
        form.text_lines[2] = "END";
        form.city = text;
        form.state = "";
        form.zip_code = "";
        const LogRecord record(form, 3);

        const std::vector<std::string> groups = radiogram_groups(record);
        EXPECT_EQ(groups.size(), message_check(record).groups) << text;
        EXPECT_EQ(laid_out_groups(radiogram_lines(record, {})), groups) << text;
        std::vector<std::string> expected;
        for (std::string_view g : text_groups(message_text(record))) expected.emplace_back(g);
        EXPECT_EQ(groups, expected) << text;
        // The subject carries the city as the radiogram's address block does.
        const std::string subject = winlink_subject(record);
        const std::string city = radiogram_field(text);
        EXPECT_TRUE(subject.ends_with(" " + city)) << subject;
        EXPECT_EQ(radiogram_addressee(record).back(), city) << text;
    }
}

}  // namespace
}  // namespace novex
