// The seven header fields on rows 3 and 4 of the menu screen: each label where the menu draws it
// and the field typed in place right behind it, in the order they are asked.
#pragma once

#include <string_view>

#include "record/message_form.h"

namespace novex {

struct HeaderPlace {
    int row;
    int column;  // the label's first cell
    std::string_view label;
    Text MessageForm::*field;

    // The cell right after the blank that ends the label.
    constexpr int field_column() const { return column + static_cast<int>(label.size()); }
};

inline constexpr HeaderPlace header_places[] = {
    {3, 5, "YOUR CALL SIGN: ", &MessageForm::your_call},
    {3, 28, "ORIGIN CALL SIGN: ", &MessageForm::origin_call},
    {3, 54, "PRIORITY: ", &MessageForm::priority},
    {3, 68, "HANDLING: ", &MessageForm::handling},
    {4, 5, "DATE: ", &MessageForm::date},
    {4, 28, "UTC TIME: ", &MessageForm::utc_time},
    {4, 54, "MESSAGE NUMBER: ", &MessageForm::message_number},
};

}  // namespace novex
