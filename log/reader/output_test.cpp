// Lines folded to a terminal's width: where they break, what is dropped, how they go on.
#include "log/reader/output.h"

#include <gtest/gtest.h>

#include <string>

namespace novex {
namespace {

TEST(FoldLines, EveryPieceFitsAndBreaksAtABlank) {
    struct Case {
        std::string text;
        size_t width;
        std::string folded;
    };
    const Case cases[] = {
        // Lines that fit, an empty one among them, stay as they are; so does every line at 0.
        {"one two\n\nthree\n", 7, "one two\n\nthree\n"},
        {"one two three", 0, "one two three"},
        // At the last blank within the width, the rest indented by two.
        {"one two three four", 9, "one two\n  three\n  four"},
        // A blank just past the width ends the piece at the width.
        {"abcd ef", 4, "abcd\n  ef"},
        // A run of blanks (a record's zones) is dropped whole where the line breaks.
        {"PRIORITY: ROUTINE      HANDLE: HXG", 24, "PRIORITY: ROUTINE\n  HANDLE: HXG"},
        // No blank to break at: cut at the width.
        {"abcdefghij", 4, "abcd\n  ef\n  gh\n  ij"},
        // Blanks at the end of a long line are not carried onto a line of their own.
        {"abc def        ", 7, "abc def"},
        // Characters are counted, not bytes: eight blocks of three bytes each fit in eight.
        {"\u2588\u2588\u2588\u2588 \u2588\u2588\u2588", 8,
         "\u2588\u2588\u2588\u2588 \u2588\u2588\u2588"},
        {"\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9", 5, "\u00e9\u00e9\u00e9\n  \u00e9\u00e9\u00e9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fold_lines(c.text, c.width), c.folded);
    }
}

}  // namespace
}  // namespace novex
