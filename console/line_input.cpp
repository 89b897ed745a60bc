// Line input: a prompt, then one line typed and edited in place on the screen until Enter.
//
// The line occupies consecutive cells from its start cell and wraps and scrolls as printed text
// does. The editor remembers the cell of every position the line has reached, and moves those
// cells up with the text window when it scrolls, so that a redraw after an insert or a delete
// touches the line's own cells and nothing else, even on the bottom row, from which a new line
// goes to the text window's last row rather than below.
//
// Codes 224 and 240 (typed with Alt and the numeric keypad) are ordinary characters like every
// code from 32 up. A control code that the key table does not name sounds the bell.
#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "console/console.h"

namespace novex {
namespace {

constexpr std::size_t max_line_length = 255;

enum class Action : uint8_t {
    Character,  // the key's code is entered into the line
    Enter,
    Backspace,
    Delete,
    Left,
    Right,
    WordLeft,
    WordRight,
    Home,
    End,
    DeleteToEnd,
    Erase,
    ToggleInsert,
    Tab,
    Break,
    Ignore,
    Bell,
};

struct Binding {
    Key key;
    Action action;
    bool leaves_insert;  // insert mode is turned off before the key acts
};

constexpr Key code(uint8_t c) {
    return Key{ExtendedKey::None, c};
}
constexpr Key ctrl(char letter) {
    return code(static_cast<uint8_t>(letter - '@'));
}
constexpr Key ext(ExtendedKey k) {
    return Key{k, 0};
}

using X = ExtendedKey;

constexpr std::array bindings{
    Binding{code(13), Action::Enter, true},
    Binding{code(8), Action::Backspace, false},
    Binding{ext(X::Delete), Action::Delete, false},
    Binding{ext(X::Left), Action::Left, true},
    Binding{ctrl(']'), Action::Left, true},
    Binding{ext(X::Right), Action::Right, true},
    Binding{ctrl('\\'), Action::Right, true},
    Binding{ext(X::CtrlLeft), Action::WordLeft, true},
    Binding{ctrl('B'), Action::WordLeft, true},
    Binding{ext(X::CtrlRight), Action::WordRight, true},
    Binding{ctrl('F'), Action::WordRight, true},
    Binding{ext(X::Home), Action::Home, true},
    Binding{ctrl('K'), Action::Home, true},
    Binding{ext(X::End), Action::End, true},
    Binding{ctrl('N'), Action::End, true},
    Binding{ext(X::CtrlEnd), Action::DeleteToEnd, true},
    Binding{ctrl('E'), Action::DeleteToEnd, true},
    Binding{code(27), Action::Erase, true},
    Binding{ctrl('U'), Action::Erase, true},
    Binding{ext(X::Insert), Action::ToggleInsert, false},
    Binding{ctrl('R'), Action::ToggleInsert, false},
    Binding{code(9), Action::Tab, false},
    Binding{ctrl('C'), Action::Break, false},
    // Control codes that are entered as characters and shown as the code page's symbols.
    Binding{ctrl('A'), Action::Character, false},
    Binding{ctrl('D'), Action::Character, false},
    Binding{ctrl('O'), Action::Character, false},
    Binding{ctrl('P'), Action::Character, false},
    Binding{ctrl('Q'), Action::Character, false},
    Binding{ctrl('S'), Action::Character, false},
    Binding{ctrl('V'), Action::Character, false},
    Binding{ctrl('W'), Action::Character, false},
    Binding{ctrl('X'), Action::Character, false},
    Binding{ctrl('Y'), Action::Character, false},
    // Code 26 (Ctrl-Z, or a typed "→") is the files' end-of-file mark: in a field it would cut
    // the log short for every reader, so it is refused like a character the code page lacks.
    Binding{ctrl('Z'), Action::Bell, false},
    // Keys that do nothing at all.
    Binding{ctrl('J'), Action::Ignore, true},
    Binding{ctrl('T'), Action::Ignore, false},
    Binding{ext(X::F1), Action::Ignore, false},
    Binding{ext(X::F2), Action::Ignore, false},
    Binding{ext(X::F3), Action::Ignore, false},
    Binding{ext(X::F4), Action::Ignore, false},
    Binding{ext(X::F5), Action::Ignore, false},
    Binding{ext(X::F6), Action::Ignore, false},
    Binding{ext(X::F7), Action::Ignore, false},
    Binding{ext(X::F8), Action::Ignore, false},
    Binding{ext(X::F9), Action::Ignore, false},
    Binding{ext(X::F10), Action::Ignore, false},
    Binding{ext(X::F11), Action::Ignore, false},
    Binding{ext(X::F12), Action::Ignore, false},
    // Shift, Ctrl, Alt and the lock keys alone only matter to pauses.
    Binding{ext(X::Modifier), Action::Ignore, false},
    Binding{ext(X::Lock), Action::Ignore, false},
};

Binding binding_for(const Key& key) {
    const auto* found = std::find_if(bindings.begin(), bindings.end(),
                                     [&](const Binding& b) { return b.key == key; });
    if (found != bindings.end()) return *found;
    if (key.is_ascii() && key.code >= 32) return Binding{key, Action::Character, false};
    return Binding{key, Action::Bell, false};
}

bool is_word_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// The edit state of one read_line call and the line's cells on the screen.
class LineEditor {
  public:
    LineEditor(Console& console, Text* typed_into)
        : console_(console), screen_(console.screen_), typed_into_(typed_into) {}

    Text run(const Text& prompt) {
        for (char c : prompt) console_.put_char(static_cast<uint8_t>(c));
        // The printer echo gets the prompt now and the line as entered when it ends.
        console_.echo_to_printer(prompt);
        console_.typed_line_.clear();
        // Visibility as the last locate left it, given back at Enter.
        const bool located_visible = screen_.cursor_visible;
        if (screen_.column > screen_columns) {
            console_.new_line();
            screen_.at(screen_.row, 1) = Cell{' ', console_.attribute()};
        }
        places_.push_back(Place{screen_.row, screen_.column});
        if (typed_into_ != nullptr) typed_into_->clear();
        bool unstaged = typed_into_ != nullptr;

        Keyboard& keyboard = console_.machine_.keyboard;
        for (;;) {
            move_to(edit_);
            screen_.cursor_visible = true;
            screen_.insert_shape = insert_;
            console_.break_check();
            // Keys typed ahead are edited first and drawn together, once none is left waiting;
            // the record a crash keeps is brought up to date then too, so that it holds every
            // key the screen has shown.
            if (!keyboard.key_waiting()) {
                if (unstaged) console_.stage_rescue();
                unstaged = false;
                console_.present();
            }
            // A Break ends the line with its mark left set.
            const Key key = console_.next_key(Console::BreakMark::Keep);
            // Pause, printer echo and the Break key belong to the keyboard handler, not the line.
            if (console_.keyboard_handler_key(key)) continue;
            screen_.cursor_visible = false;

            const Binding binding = binding_for(key);
            if (binding.leaves_insert) insert_ = false;
            if (binding.action == Action::Enter) {
                // The accepted line is staged at once: keys typed ahead past its Enter (a paste)
                // must not leave a crash in the next wait without it.
                if (unstaged) console_.stage_rescue();
                screen_.cursor_visible = located_visible;
                screen_.insert_shape = false;
                screen_.row = place(edit_).row;
                console_.new_line();
                console_.typed_line_.clear();
                console_.echo_to_printer(line_ + "\r\n");
                return line_;
            }
            act(binding.action, key);
            if (typed_into_ != nullptr) {
                *typed_into_ = line_;
                unstaged = true;
            }
        }
    }

  private:
    struct Place {
        int row;
        int column;
    };

    void act(Action action, const Key& key) {
        const std::size_t length = line_.size();
        switch (action) {
            case Action::Character:
                type(Text(1, static_cast<char>(key.code)));
                break;
            case Action::Backspace:
                if (edit_ > 0) {
                    --edit_;
                    erase(edit_, 1);
                } else if (length > 0) {
                    erase(0, 1);
                }
                break;
            case Action::Delete:
                if (edit_ < length) erase(edit_, 1);
                break;
            case Action::Left:
                if (edit_ > 0) --edit_;
                break;
            case Action::Right:
                if (edit_ < length) {
                    ++edit_;
                } else {
                    type(" ");
                }
                break;
            case Action::WordLeft:
                while (edit_ > 0 && !is_word_character(line_[edit_ - 1])) --edit_;
                while (edit_ > 0 && is_word_character(line_[edit_ - 1])) --edit_;
                break;
            case Action::WordRight:
                while (edit_ < length && is_word_character(line_[edit_])) ++edit_;
                while (edit_ < length && !is_word_character(line_[edit_])) ++edit_;
                break;
            case Action::Home:
                edit_ = 0;
                break;
            case Action::End:
                edit_ = length;
                break;
            case Action::DeleteToEnd:
                erase(edit_, length - edit_);
                break;
            case Action::Erase:
                erase(0, length);
                edit_ = 0;
                break;
            case Action::ToggleInsert:
                insert_ = !insert_;
                break;
            case Action::Tab:
                type(Text(8 - edit_ % 8, ' '));
                break;
            case Action::Break:
                // Ctrl-C: the cursor goes to the end of the line first, where "*Break*" follows.
                move_to(length);
                screen_.cursor_visible = true;
                return console_.end_by_break();
            case Action::Bell:
                console_.machine_.display.bell();
                break;
            case Action::Enter:
            case Action::Ignore:
                break;
        }
    }

    // Enters characters at the edit position in the current mode, or sounds the bell and
    // changes nothing when the line would grow past its limit.
    void type(const Text& chars) {
        const std::size_t old_length = line_.size();
        const std::size_t new_length =
            insert_ ? old_length + chars.size() : std::max(old_length, edit_ + chars.size());
        if (new_length > max_line_length) {
            console_.machine_.display.bell();
            return;
        }
        if (insert_) {
            line_.insert(edit_, chars);
            redraw(edit_, line_.size(), old_length);
        } else {
            line_.replace(edit_, chars.size(), chars);
            redraw(edit_, edit_ + chars.size(), old_length);
        }
        edit_ += chars.size();
    }

    void erase(std::size_t from, std::size_t count) {
        const std::size_t old_length = line_.size();
        line_.erase(from, count);
        redraw(from, line_.size(), old_length);
    }

    // Writes the line's characters from..to-1 into their cells and blanks the cells that a
    // shorter line no longer uses.
    void redraw(std::size_t from, std::size_t to, std::size_t old_length) {
        console_.typed_line_ = line_;
        for (std::size_t i = from; i < to; ++i) write(i, static_cast<uint8_t>(line_[i]));
        for (std::size_t i = line_.size(); i < old_length; ++i) write(i, ' ');
    }

    void write(std::size_t i, uint8_t ch) {
        const Place p = place(i);
        if (p.row >= 1) screen_.at(p.row, p.column) = Cell{ch, console_.attribute()};
    }

    // Puts the cursor on the cell of an edit position. A cursor after a last character in
    // column 80 wraps at once: the new row's first cell is blanked for the next character.
    void move_to(std::size_t position) {
        edit_ = position;
        const bool fresh = places_.size() <= position;
        const Place p = place(position);
        if (fresh && position > 0 && p.column == 1) {
            screen_.at(p.row, 1) = Cell{' ', console_.attribute()};
        }
        screen_.row = p.row;
        screen_.column = p.column;
    }

    // The cell of line position i; a position the line reaches for the first time follows the
    // one before it, on the next row after column 80, made by a new line as printing makes it.
    Place place(std::size_t i) {
        while (places_.size() <= i) {
            const Place last = places_.back();
            if (last.column < screen_columns) {
                places_.push_back(Place{last.row, last.column + 1});
                continue;
            }
            const bool scrolls = last.row >= text_window_rows;
            screen_.row = last.row;
            console_.new_line();
            if (scrolls) {
                for (Place& p : places_)
                    if (p.row <= text_window_rows) --p.row;
            }
            places_.push_back(Place{screen_.row, 1});
        }
        return places_[i];
    }

    Console& console_;
    ScreenState& screen_;
    Text* typed_into_;
    Text line_;
    std::size_t edit_ = 0;
    bool insert_ = false;
    std::vector<Place> places_;  // the cell of every position the line has reached
};

Text Console::read_line(const Text& prompt, Text* typed_into) {
    return LineEditor(*this, typed_into).run(prompt);
}

}  // namespace novex
