// The terminal a child process writes on: its output is interpreted by libvterm's state layer
// and lands directly in the console's screen model, so that the child writes on whatever the
// editor left there and the model stays exact.
//
// The cells are the PC's: characters in code page 437 (a character it lacks becomes its nearest
// ASCII text where it has one, "..." for the ellipsis, else "?") and
// attribute bytes. Text written without colours of its own keeps the attribute already in its
// cell, as the PC's teletype output does; colours the child sets are mapped to the adapter's
// sixteen (its order swaps bits 0 and 2 of the ANSI order; bright 8 to 15; bold brightens the
// foreground; blink is bit 7).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/machine.h"

struct VTerm;
struct VTermState;

namespace novex {

class ChildScreen {
  public:
    // The child's terminal covers rows 1..`rows` (24 or 25) of `screen`; its cursor starts
    // where the screen's stands, and is visible.
    ChildScreen(ScreenState& screen, int rows);
    ~ChildScreen();
    ChildScreen(const ChildScreen&) = delete;
    ChildScreen& operator=(const ChildScreen&) = delete;

    // Interprets output of the child; partial sequences are kept for the next call.
    void feed(const char* bytes, size_t n);
    void feed(const std::string& bytes) { feed(bytes.data(), bytes.size()); }
    // True when the screen changed since the last call (and clears the note).
    bool take_changed();
    // Bells rung since the last call.
    int take_bells();
    // What the terminal answers the child (cursor position reports, device attributes).
    std::string take_replies();

    int rows() const { return rows_; }

    // The child's terminal made `rows` high (24 or 25). A terminal that loses rows below the
    // cursor keeps the cursor's line in sight, as an emulator does: what is above it moves up,
    // the top rows going first.
    void resize(int rows);

    // Callbacks of the terminal state; public only for the C callback table.
    struct Callbacks;

  private:
    void put(int row, int col, uint8_t ch);
    void erase(int row, int col);
    uint8_t pen_attribute(uint8_t old) const;

    ScreenState& screen_;
    int rows_;
    VTerm* vt_ = nullptr;
    VTermState* state_ = nullptr;
    bool changed_ = false;
    int bells_ = 0;
    std::string replies_;
    std::string held_;               // the start of a character the output has cut
    std::vector<Cell> main_screen_;  // the cells hidden while the child shows its alternate one
};

}  // namespace novex
