// The addressee block and the sender: nine prompts, one after another on row 5 so that the
// header above stays in view, then the answers shown back with a yes/no question. The block is
// asked again, as often as the operator likes, while the answer is "N".
#include <initializer_list>

#include "editor/editor.h"

namespace novex {
namespace {

struct AddresseeField {
    Text MessageForm::*field;
    const char* prompt;
    int wipe;  // blanks written over row 5 after the answer
};

constexpr AddresseeField addressee_fields[] = {
    {&MessageForm::to, "TO: ", 52},
    {&MessageForm::address_line_1, "Address Line 1 : ", 70},
    {&MessageForm::address_line_2, "Address Line 2 : ", 70},
    {&MessageForm::city, "City : ", 70},
    {&MessageForm::state, "STATE : ", 70},
    {&MessageForm::zip_code, "Zip Code : ", 70},
    {&MessageForm::telephone, "Telephone [(AREA CODE)XXX-XXXX] : ", 70},
    {&MessageForm::from, "From: ", 70},
    {&MessageForm::from_call, "CALL SIGN OR [NONE] :", 70},
};

const Text review_question = "Is the Above Data Correct? [Y for Yes / N for No]: ";

Text blanks(int count) {
    return Text(static_cast<size_t>(count), ' ');
}

void ask_fields(Console& console, MessageForm& form) {
    for (const AddresseeField& asked : addressee_fields) {
        console.locate(5, 1);
        if (asked.field == &MessageForm::to || asked.field == &MessageForm::from)
            console.set_colors(12, 0);
        Text& value = form.*asked.field;
        value = console.read_line(asked.prompt, &value);
        value = to_upper(value);
        console.locate(5, 1);
        console.print_text(blanks(asked.wipe), PrintEnd::NewLine);
    }
}

// One review row: every piece but the last stays on the row, the last ends it.
void review_row(Console& console, int row, std::initializer_list<Text> pieces) {
    console.locate(row, 1);
    size_t left = pieces.size();
    for (const Text& piece : pieces)
        console.print_text(piece, --left == 0 ? PrintEnd::NewLine : PrintEnd::Stay);
}

void show_review(Console& console, const MessageForm& form) {
    console.locate(5, 1);
    console.set_colors(11, 0);
    review_row(console, 5, {"YOU ENTERED: "});
    review_row(console, 6, {"To: ", form.to});
    review_row(console, 7, {"Address: ", form.address_line_1});
    review_row(console, 8, {"Address: ", form.address_line_2});
    // Each value goes out joined with the separator after it, so the two move to the next row
    // together when they do not fit.
    review_row(console, 9,
               {"City: ", concat(form.city, "   State: "), concat(form.state, "   Zip Code: "),
                form.zip_code});
    review_row(console, 10, {"Telephone: ", form.telephone});
    review_row(console, 11, {"From: ", form.from});
    review_row(console, 12, {"From Call: ", form.from_call});
}

Text ask_review_question(Console& console) {
    console.locate(13, 1, 1, 7, 7);
    console.set_colors(10, 0);
    Text answer = console.read_line(review_question);
    return to_upper(answer);
}

void clear_work_area(Console& console) {
    console.locate(5, 1);
    for (int i = 0; i < 17; ++i) console.print_text(blanks(79), PrintEnd::NewLine);
}

}  // namespace

void enter_addressee(Console& console, MessageForm& form) {
    for (;;) {
        ask_fields(console, form);
        show_review(console, form);
        if (!equal(ask_review_question(console), "N")) return;
        clear_work_area(console);
    }
}

}  // namespace novex
