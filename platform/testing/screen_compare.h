// Whole-screen comparison for tests: an expected screen is painted from texts and colours, and
// a mismatch is reported as the rows that differ, with characters and attributes side by side.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "platform/machine.h"

namespace novex::testing {

inline uint8_t attr(int fg, int bg) {
    return static_cast<uint8_t>((fg >= 16 ? 0x80 : 0) | ((bg % 8) << 4) | (fg % 16));
}

// An expected screen, built the way a person reads the layout: fill, then texts at positions.
struct ExpectedScreen {
    ScreenState s;
    explicit ExpectedScreen(uint8_t fill_attr = 0x07, uint8_t fill_ch = ' ') {
        s.cells.fill(Cell{fill_ch, fill_attr});
    }
    ExpectedScreen& fill(uint8_t a) {
        s.cells.fill(Cell{' ', a});
        return *this;
    }
    ExpectedScreen& text(int row, int col, const std::string& t, uint8_t a) {
        for (char c : t) {
            s.at(row, col) = Cell{static_cast<uint8_t>(c), a};
            ++col;
        }
        return *this;
    }
    ExpectedScreen& blanks(int row, int col, int n, uint8_t a) {
        return text(row, col, std::string(static_cast<size_t>(n), ' '), a);
    }
    ExpectedScreen& repeat(int row, int col, int n, uint8_t ch, uint8_t a) {
        return text(row, col, std::string(static_cast<size_t>(n), static_cast<char>(ch)), a);
    }
};

// The rows of a screen as text, with "." for non-printable codes.
inline std::string row_text(const ScreenState& s, int row) {
    std::string out;
    for (int c = 1; c <= screen_columns; ++c) {
        uint8_t ch = s.at(row, c).ch;
        out += (ch >= 32 && ch < 127) ? static_cast<char>(ch) : '.';
    }
    return out;
}

inline std::string row_attrs(const ScreenState& s, int row) {
    std::string out;
    char buf[4];
    for (int c = 1; c <= screen_columns; ++c) {
        std::snprintf(buf, sizeof buf, "%02X", s.at(row, c).attr);
        out += buf;
    }
    return out;
}

inline ::testing::AssertionResult SameCells(const ScreenState& actual,
                                            const ScreenState& expected) {
    std::ostringstream diff;
    bool same = true;
    for (int r = 1; r <= screen_rows; ++r) {
        bool row_same = true;
        for (int c = 1; c <= screen_columns; ++c)
            if (!(actual.at(r, c) == expected.at(r, c))) row_same = false;
        if (!row_same) {
            same = false;
            diff << "row " << r << "\n  actual   |" << row_text(actual, r) << "|\n  expected |"
                 << row_text(expected, r) << "|\n  actual attrs   " << row_attrs(actual, r)
                 << "\n  expected attrs " << row_attrs(expected, r) << "\n";
        }
    }
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << diff.str();
}

// The same as a person sees it on a colour terminal: a blank's foreground and blinking cannot
// be seen, only its background. For terminals whose blanks are painted, where a blank that
// changes only in those is not sent again.
inline ::testing::AssertionResult SameLook(const ScreenState& actual, const ScreenState& expected) {
    const auto seen = [](ScreenState s) {
        for (Cell& c : s.cells)
            if (c.ch == ' ' || c.ch == 0) c = Cell{' ', static_cast<uint8_t>((c.attr & 0x70) | 7)};
        return s;
    };
    return SameCells(seen(actual), seen(expected));
}

}  // namespace novex::testing
