// The seven header fields, typed in place behind their labels on rows 3 and 4 of the menu
// screen. The labels are the prompts; nothing is redrawn, so a field typed in small letters stays
// on the screen as typed while the form holds its capitals.
#include "editor/editor.h"
#include "editor/header_layout.h"

namespace novex {

void enter_header(Console& console, MessageForm& form) {
    // A full block cursor, kept through the addressee prompts until the review question.
    console.locate(header_places[0].row, header_places[0].field_column(), 1, 0, 7);
    for (const HeaderPlace& header : header_places) {
        console.locate(header.row, header.field_column());
        console.set_colors(14, 4);
        Text& value = form.*header.field;
        value = console.read_line("", &value);
        value = to_upper(value);
    }
}

}  // namespace novex
