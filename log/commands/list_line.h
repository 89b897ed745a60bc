// The list's line for one record, shared by list, search and rescued.
#pragma once

#include <cstddef>
#include <string_view>

#include "log/reader/output.h"
#include "record/record_parser.h"

namespace novex {

// The widths of the list's addressee and sender columns and the mark of a text cut short. By
// default they are the whole columns (lines of 109 characters).
struct ListLayout {
    size_t to = 22;
    size_t from = 20;
    std::string_view cut = "~";
    size_t gap = 0;  // blanks kept at the end of the two columns, after a cut text too
    // The columns after the position, laid out by the above.
    Output::Row rest = rest_row(to, from, cut, gap);

    static Output::Row rest_row(size_t to, size_t from, std::string_view cut, size_t gap);
};
// Returns the layout for the output. On a terminal the two columns are narrowed to fit its
// width, and a cut is shown with an ellipsis (UTF-8) and followed by a blank; anywhere else the
// columns are whole.
ListLayout list_layout(const Output& out);

// Writes the list's line for one record, or the line of headings above it.
void write_list_heading(Output& out, const ListLayout& layout);
void write_list_line(Output& out, const LogRecord& record, size_t position,
                     const ListLayout& layout);
// Write the same line in two parts: the position column, and the rest (which a renderer can
// write on the threads that read the log).
void write_list_position(Output& out, size_t position);
void write_list_rest(Output& out, const LogRecord& record, const ListLayout& layout);

}  // namespace novex
