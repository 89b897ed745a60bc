// The seven header fields, typed in place behind their labels on rows 3 and 4 of the menu
// screen. The labels are the prompts; nothing is redrawn, so a field typed in small letters stays
// on the screen as typed while the form holds its capitals.
#include "editor/editor.h"

namespace novex {
namespace {

struct HeaderField {
    Text MessageForm::*field;
    int row;
    int column;  // the cell right after the blank that ends the label
};

constexpr HeaderField header_fields[] = {
    {&MessageForm::your_call, 3, 21},      {&MessageForm::origin_call, 3, 46},
    {&MessageForm::priority, 3, 64},       {&MessageForm::handling, 3, 78},
    {&MessageForm::date, 4, 11},           {&MessageForm::utc_time, 4, 38},
    {&MessageForm::message_number, 4, 70},
};

}  // namespace

void enter_header(Console& console, MessageForm& form) {
    // A full block cursor, kept through the addressee prompts until the review question.
    console.locate(header_fields[0].row, header_fields[0].column, 1, 0, 7);
    for (const HeaderField& header : header_fields) {
        console.locate(header.row, header.column);
        console.set_colors(14, 4);
        Text& value = form.*header.field;
        value = console.read_line("", &value);
        value = to_upper(value);
    }
}

}  // namespace novex
