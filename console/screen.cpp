// The 80 x 25 colour text screen: the new-line rule, wrap pending, the room check, print zones
// and scrolling of the text window (rows 1 to 24; the bottom row never scrolls).
#include <algorithm>

#include "console/console.h"
#include "console/print_zones.h"

namespace novex {

Console::Console(Machine machine) : machine_(machine) {}

uint8_t Console::attribute() const {
    return static_cast<uint8_t>((foreground_ >= 16 ? 0x80 : 0) | ((background_ % 8) << 4) |
                                (foreground_ % 16));
}

void Console::present() {
    machine_.display.present(screen_);
}

void Console::clear_screen() {
    const Cell blank{' ', attribute()};
    screen_.cells.fill(blank);
    screen_.row = 1;
    screen_.column = 1;
}

void Console::set_colors(std::optional<int> foreground, std::optional<int> background,
                         Where where) {
    if (!foreground && !background) report_fatal_error(ErrorCode::IllegalFunctionCall, where);
    if (foreground && (*foreground < 0 || *foreground > 31))
        report_fatal_error(ErrorCode::IllegalFunctionCall, where);
    if (background && (*background < 0 || *background > 15))
        report_fatal_error(ErrorCode::IllegalFunctionCall, where);
    if (foreground) foreground_ = *foreground;
    if (background) background_ = *background;
}

void Console::locate(std::optional<int> row, std::optional<int> column, std::optional<int> visible,
                     std::optional<int> start, std::optional<int> stop, Where where) {
    const auto bad = [&] { report_fatal_error(ErrorCode::IllegalFunctionCall, where); };
    if (row && (*row < 1 || *row > screen_rows)) bad();
    if (column && (*column < 1 || *column > screen_columns)) bad();
    if (visible && *visible != 0 && *visible != 1) bad();
    if (start && (*start < 0 || *start > 31)) bad();
    if (stop && (*stop < 0 || *stop > 31)) bad();
    if (stop && !start) bad();

    if (row) screen_.row = *row;
    // Any locate ends a pending wrap: the cursor stands on a real cell again.
    screen_.column = column ? *column : std::min(screen_.column, screen_columns);
    if (visible) screen_.cursor_visible = *visible == 1;
    if (start) {
        screen_.start_line = *start;
        screen_.stop_line = stop ? *stop : *start;
    }
}

void Console::scroll_text_window(uint8_t fill) {
    auto& cells = screen_.cells;
    const auto window_end = cells.begin() + text_window_rows * screen_columns;
    std::copy(cells.begin() + screen_columns, window_end, cells.begin());
    std::fill(window_end - screen_columns, window_end, Cell{' ', fill});
}

void Console::line_feed(Ink ink) {
    const uint8_t fill =
        ink == Ink::Current
            ? attribute()
            : screen_.at(screen_.row, std::min(screen_.column, screen_columns)).attr;
    if (screen_.row == bottom_row) screen_.row = text_window_rows;
    if (screen_.row < text_window_rows) {
        ++screen_.row;
    } else {
        scroll_text_window(fill);
    }
}

void Console::new_line(Ink ink) {
    screen_.column = 1;
    line_feed(ink);
}

void Console::put_char(uint8_t ch, Ink ink) {
    if (screen_.column > screen_columns) new_line(ink);
    Cell& cell = screen_.at(screen_.row, screen_.column);
    cell.ch = ch;
    if (ink == Ink::Current) cell.attr = attribute();
    ++screen_.column;
}

void Console::print_text(const Text& text, PrintEnd end, Where where) {
    if (selected_channel_ != 0) {
        Channel& channel = *channels_[selected_channel_];
        print_on_channel(channel, text, end, where);
        return;
    }
    print_on_screen(text, end);
    echo_printed(text, end);
}

void Console::print_on_screen(const Text& text, PrintEnd end) {
    // Room check: a text that does not fit the rest of the row starts on the next one, unless
    // the cursor is already at the row's start.
    const bool too_long = text.size() >= 256 || static_cast<int>(text.size()) > room();
    if (!text.empty() && too_long && screen_.column != 1) new_line();
    for (char c : text) put_char(static_cast<uint8_t>(c));

    switch (end) {
        case PrintEnd::NewLine:
            new_line();
            break;
        case PrintEnd::Stay:
            break;
        case PrintEnd::NextZone: {
            // The screen counts columns from 1, the zone rule from 0.
            const int column = std::min(screen_.column, screen_columns + 1);
            const int blanks =
                static_cast<int>(blanks_to_next_zone(static_cast<unsigned>(column - 1)));
            if (blanks + print_zone_width <= room()) {
                for (int i = 0; i < blanks; ++i) put_char(' ');
            } else if (screen_.column != 1) {
                new_line();
            }
            break;
        }
    }
}

}  // namespace novex
