// The start-up screens and the menu screen as the operator sees them, painted from their layout,
// for the unit tests and the end-to-end tests alike.
#pragma once

#include <string>

#include "platform/testing/screen_compare.h"

namespace novex::testing {

// Attributes of the menu screen.
constexpr uint8_t menu_blue = 0x1F;      // 15 on 1
constexpr uint8_t top_banner = 0x4E;     // 14 on 4
constexpr uint8_t bottom_banner = 0x4F;  // 15 on 4
constexpr uint8_t shade = 0x03;          // 3 on 0
constexpr uint8_t hot_letter = 0x1C;     // 12 on 1
constexpr uint8_t prompt_yellow = 0x0E;  // 14 on 0
constexpr uint8_t field_yellow = 0x4E;   // 14 on 4

// The loading line, alone on a black screen.
inline ExpectedScreen loading_screen() {
    ExpectedScreen e(0x07);
    e.text(10, 27, "LOADING NOVEX VERSION 2.93", prompt_yellow);
    return e;
}

// The title box, yellow on red with its text in cyan, on a screen cleared in yellow on black.
inline ExpectedScreen title_screen() {
    constexpr uint8_t yellow_on_red = 0x4E;
    constexpr uint8_t cyan_on_red = 0x4B;
    ExpectedScreen e(prompt_yellow);
    e.text(8, 20, "\xC9" + std::string(38, '\xCD') + "\xBB", yellow_on_red);
    for (int row = 9; row <= 12; ++row)
        e.text(row, 20, "\xBA" + std::string(38, ' ') + "\xBA", yellow_on_red);
    e.text(13, 20, "\xC8" + std::string(38, '\xCD') + "\xBC", yellow_on_red);
    e.text(9, 31, "NOVEX VERSION 2.93", cyan_on_red);
    e.text(10, 31, "TRAFFIC MSG EDITOR", cyan_on_red);
    e.text(11, 31, " FOR AMATEUR RADIO", cyan_on_red);
    e.text(12, 30, "PLEASE STAND BY...", cyan_on_red);
    return e;
}

// The menu screen of a pass, before the prompt.
inline ExpectedScreen menu_screen() {
    ExpectedScreen e(menu_blue);
    e.blanks(1, 1, 80, top_banner).text(1, 33, "NOVEX EDITOR MENU", top_banner);
    e.text(3, 5, "YOUR CALL SIGN: ", menu_blue)
        .text(3, 28, "ORIGIN CALL SIGN: ", menu_blue)
        .text(3, 54, "PRIORITY: ", menu_blue)
        .text(3, 68, "HANDLING: ", menu_blue)
        .text(4, 5, "DATE: ", menu_blue)
        .text(4, 28, "UTC TIME: ", menu_blue)
        .text(4, 54, "MESSAGE NUMBER: ", menu_blue);
    for (int row = 5; row <= 21; ++row) {
        e.blanks(row, 1, 75, shade).repeat(row, 76, 1, 176, shade).repeat(row, 77, 4, 219, shade);
    }
    e.text(22, 1,
           "     DOS SHELL      HELP     ENTER MESSAGE      EXIT      PRINT MESSAGE FILE    ",
           menu_blue);
    e.text(22, 6, "D", hot_letter)
        .text(22, 21, "H", hot_letter)
        .text(22, 30, "E", hot_letter)
        .text(22, 50, "X", hot_letter)
        .text(22, 59, "P", hot_letter);
    e.blanks(23, 1, 80, bottom_banner).text(23, 33, "NOVEX VERSION 2.93", bottom_banner);
    return e;
}

// The menu screen with the prompt on row 21 and the answer typed after it.
inline ExpectedScreen menu_screen_with_answer(const std::string& answer) {
    ExpectedScreen e = menu_screen();
    e.text(21, 1, "ENTER YOUR COMMAND: " + answer, prompt_yellow);
    return e;
}

}  // namespace novex::testing
