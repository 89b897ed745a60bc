// Text files as TYPE shows them on a terminal, a piece at a time, so that a file of any size
// goes through in the same small memory.
#pragma once

#include <string>
#include <string_view>

namespace novex::shell {

// The text of one file for the terminal. UTF-8 text stays UTF-8; a file that is not UTF-8 is
// read as code page 437. Either way carriage return, line feed, tab, backspace and bell stay the
// controls they are on the PC's console, and every other control code shows as the code page's
// symbol (codes 1 to 31 the PC's symbols, 0 a blank, 127 the house), so that nothing in a file
// can move, recolour or clear the screen.
//
// The choice is made for each piece as it comes, and once a piece is not UTF-8 (C1 control codes
// included) the rest of the file is code page 437 too: a file that fits in one piece is judged
// whole, a longer one from its start on.
class TerminalText {
  public:
    // The bytes of the next piece of the file as the terminal gets them. A UTF-8 sequence cut by
    // the end of the piece is held until the next.
    std::string convert(std::string_view piece);
    // The end of the file: a sequence it cut short, shown as code page 437.
    std::string finish();

  private:
    bool cp437_ = false;
    std::string held_;
};

}  // namespace novex::shell
