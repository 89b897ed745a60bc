#include <gtest/gtest.h>

#include "editor/testing/editor_rig.h"

namespace novex {
namespace {

using testing::EditorRig;
using testing::ExpectedScreen;
using testing::field_yellow;
using testing::SameCells;
using testing::ScriptExhausted;

// The menu pass with "e" typed, then the header keys; the test looks at the screen where the
// keys run out.
void enter_header_after_menu(EditorRig& rig, std::initializer_list<std::string> fields) {
    rig.lines({"e"});
    rig.lines(fields);
    EXPECT_THROW(menu_pass(rig.console, rig.state), ScriptExhausted);
}

TEST(HeaderEntry, FieldsStandBehindTheirLabelsAsTyped) {
    EditorRig rig;
    enter_header_after_menu(rig, {"w1aw", "k1abc", "r", "hx", "jan 5", "1830z", "42"});

    ExpectedScreen e = testing::menu_screen_with_answer("e");
    e.text(3, 21, "w1aw", field_yellow)
        .text(3, 46, "k1abc", field_yellow)
        .text(3, 64, "r", field_yellow)
        .text(3, 78, "hx", field_yellow)
        .text(4, 11, "jan 5", field_yellow)
        .text(4, 38, "1830z", field_yellow)
        .text(4, 70, "42", field_yellow);
    // The first addressee prompt follows on row 5, still with the block cursor.
    e.text(5, 1, "TO: ", 0x0C);
    EXPECT_TRUE(SameCells(rig.screen(), e.s));
    EXPECT_EQ(rig.screen().row, 5);
    EXPECT_EQ(rig.screen().column, 5);
    EXPECT_EQ(rig.screen().start_line, 0);
    EXPECT_EQ(rig.screen().stop_line, 7);
}

TEST(HeaderEntry, LongFieldsRunOnAndTheNextFieldKeepsItsPlace) {
    EditorRig rig;
    // A call sign over the next label; a handling that wraps from column 80 onto row 4 and over
    // "DATE"; then the date, still read at row 4, column 11; the keys end at the UTC time.
    enter_header_after_menu(rig, {"abcdefghij", "k1", "", "hxgabcdefgh", "d1"});

    ExpectedScreen e = testing::menu_screen_with_answer("e");
    e.text(3, 21, "abcdefghij", field_yellow)
        .text(3, 46, "k1", field_yellow)
        .text(3, 78, "hxg", field_yellow)
        .text(4, 1, "abcdefgh", field_yellow)
        .text(4, 11, "d1", field_yellow);
    EXPECT_TRUE(SameCells(rig.screen(), e.s));
    EXPECT_EQ(rig.screen().row, 4);
    EXPECT_EQ(rig.screen().column, 38);
}

}  // namespace
}  // namespace novex
