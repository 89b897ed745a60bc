// read_line on arbitrary keys, prompts and start cells. A model of the line (the key table of
// line input, kept here independently) follows every key; each time read_line presents the
// screen before waiting for the next key, the whole screen is compared with what the model says
// it must show: the prompt, the line in its cells, blanks where the line has shrunk, the rest
// as it was (moved up when the line scrolled the text window), and the cursor on the edit
// position in the right shape. The line never exceeds 255 characters, the bell sounds exactly
// when the table says, Enter returns the model's line, and a break or a signal ends the program
// with its status.
//
// Input: row (1 to 25), column, prompt length and colours, the prompt's bytes, then keys: a byte
// is that ASCII key, except 0xFF, which takes the next byte as an extended key or an event.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/testing/fakes.h"
#include "tests/fuzz/fuzz_check.h"

namespace novex {
namespace {

using X = ExtendedKey;

constexpr size_t limit = 255;
constexpr int extended_count = static_cast<int>(X::Other);  // Up .. Other

struct Input {
    enum Kind { KeyPress, BreakEvent, TerminateEvent, HangupEvent, TimeoutEvent } kind;
    Key key;
};

bool word_char(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// What the line must be, and which of its cells the editor has written so far.
struct LineModel {
    long start = 0;  // linear cell of the line's first character on the unscrolled canvas
    std::string line;
    size_t edit = 0;
    bool insert = false;
    int bells = 0;
    size_t reached = 0;  // the furthest position whose cell the line has used
    std::array<bool, limit + 2> written{};
    enum class End { None, Break, CtrlC, Signal } end = End::None;
    bool pausing = false;  // Ctrl-NumLock: keys go to the keyboard handler's pause

    bool column_one(size_t i) const { return (start + static_cast<long>(i)) % 80 == 0; }

    void touch(size_t i) {
        written[i] = true;
        reached = std::max(reached, i);
    }
    // The cursor comes to `position`; a position first reached in column 1 has its cell blanked.
    void cursor_to(size_t position) {
        edit = position;
        if (position > reached) {
            if (position > 0 && column_one(position)) written[position] = true;
            reached = position;
        }
    }
    void changed(size_t from, size_t to, size_t old_length) {
        for (size_t i = from; i < to; ++i) touch(i);
        for (size_t i = line.size(); i < old_length; ++i) touch(i);
    }
    void type(const std::string& chars) {
        const size_t old_length = line.size();
        const size_t grown =
            insert ? old_length + chars.size() : std::max(old_length, edit + chars.size());
        if (grown > limit) {
            ++bells;
            return;
        }
        if (insert) {
            line.insert(edit, chars);
            changed(edit, line.size(), old_length);
        } else {
            line.replace(edit, chars.size(), chars);
            changed(edit, edit + chars.size(), old_length);
        }
        edit += chars.size();
    }
    void erase(size_t from, size_t count) {
        const size_t old_length = line.size();
        line.erase(from, count);
        changed(from, line.size(), old_length);
    }

    // A key during the pause: the locks, modifiers, Ins and the pause key itself leave it on;
    // Break ends the program; any other key ends the pause and is swallowed.
    void pause_key(const Key& k) {
        switch (k.extended) {
            case X::Insert:
            case X::Lock:
            case X::Modifier:
            case X::PauseKey:
                return;
            case X::Break:
                end = End::Break;
                return;
            default:
                pausing = false;
        }
    }

    // One key, as the key table says. Returns false when the key ends the line (Enter).
    bool key(const Key& k) {
        const size_t length = line.size();
        if (k.is_ascii()) {
            const uint8_t c = k.code;
            switch (c) {
                case 13:
                    insert = false;
                    return false;
                case 8:
                    if (edit > 0) {
                        --edit;
                        erase(edit, 1);
                    } else if (length > 0) {
                        erase(0, 1);
                    }
                    return true;
                case 29:
                    insert = false;
                    if (edit > 0) --edit;
                    return true;  // Ctrl-]
                case 28:
                    insert = false;
                    right();
                    return true;  // Ctrl-\ .
                case 2:
                    insert = false;
                    word_left();
                    return true;  // Ctrl-B
                case 6:
                    insert = false;
                    word_right();
                    return true;  // Ctrl-F
                case 11:
                    insert = false;
                    edit = 0;
                    return true;  // Ctrl-K
                case 14:
                    insert = false;
                    edit = length;
                    return true;  // Ctrl-N
                case 5:
                    insert = false;
                    erase(edit, length - edit);
                    return true;  // Ctrl-E
                case 27:
                case 21:
                    insert = false;
                    erase(0, length);
                    edit = 0;
                    return true;
                case 18:
                    insert = !insert;
                    return true;  // Ctrl-R
                case 9:
                    type(std::string(8 - edit % 8, ' '));
                    return true;
                case 3:
                    end = End::CtrlC;
                    return true;
                case 10:
                    insert = false;
                    return true;  // Ctrl-J
                case 20:
                    return true;  // Ctrl-T
                case 1:
                case 4:
                case 15:
                case 16:
                case 17:
                case 19:
                case 22:
                case 23:
                case 24:
                case 25:
                    type(std::string(1, static_cast<char>(c)));
                    return true;
                default:
                    if (c >= 32) {
                        type(std::string(1, static_cast<char>(c)));
                    } else {
                        ++bells;
                    }
                    return true;
            }
        }
        switch (k.extended) {
            case X::Delete:
                if (edit < length) erase(edit, 1);
                return true;
            case X::Left:
                insert = false;
                if (edit > 0) --edit;
                return true;
            case X::Right:
                insert = false;
                right();
                return true;
            case X::CtrlLeft:
                insert = false;
                word_left();
                return true;
            case X::CtrlRight:
                insert = false;
                word_right();
                return true;
            case X::Home:
                insert = false;
                edit = 0;
                return true;
            case X::End:
                insert = false;
                edit = length;
                return true;
            case X::CtrlEnd:
                insert = false;
                erase(edit, length - edit);
                return true;
            case X::Insert:
                insert = !insert;
                return true;
            case X::F1:
            case X::F2:
            case X::F3:
            case X::F4:
            case X::F5:
            case X::F6:
            case X::F7:
            case X::F8:
            case X::F9:
            case X::F10:
            case X::F11:
            case X::F12:
            case X::Modifier:
            case X::Lock:
                return true;
            // The keyboard handler's keys: the line never sees them.
            case X::Break:
                end = End::Break;
                return true;
            case X::PauseKey:
                pausing = true;
                return true;
            case X::PrintEcho:
                ++bells;
                return true;  // no printer here: the echo stays off
            default:
                ++bells;
                return true;
        }
    }
    void right() {
        if (edit < line.size()) {
            ++edit;
        } else {
            type(" ");
        }
    }
    void word_left() {
        while (edit > 0 && !word_char(line[edit - 1])) --edit;
        while (edit > 0 && word_char(line[edit - 1])) --edit;
    }
    void word_right() {
        while (edit < line.size() && word_char(line[edit])) ++edit;
        while (edit < line.size() && !word_char(line[edit])) ++edit;
    }
};

// The whole scene: the screen painted before the call, where the prompt went, the model.
struct Scene {
    ScreenState painted;
    long located = 0;  // linear cell of the located cursor
    std::string prompt;
    uint8_t attr = 0x07;
    bool on_bottom_row = false;  // located on row 25: only the cursor and the line are checked
    int start_line = 7, stop_line = 7;
    LineModel model;

    // Rows the text window has scrolled so far.
    long scrolled(size_t extra_rows = 0) const {
        const long last_row = (model.start + static_cast<long>(model.reached)) / 80 + 1;
        return std::max(0L, last_row + static_cast<long>(extra_rows) - 24);
    }

    // The screen as the operator must see it now; `extra` more rows scrolled (by Enter). Rows
    // of the text window that scrolled in are blank in the line's colours; row 25 never moves.
    FUZZ_UNTRACED ScreenState expected(long extra = 0) const {
        const long k = scrolled() + extra;
        ScreenState s = painted;
        const Cell blank{' ', attr};
        for (long row = 1; row <= 24; ++row) {
            Cell* to = &s.cells[static_cast<size_t>((row - 1) * 80)];
            if (row + k <= 24) {
                std::copy_n(&painted.cells[static_cast<size_t>((row + k - 1) * 80)], 80, to);
            } else {
                std::fill_n(to, 80, blank);
            }
        }
        for (size_t j = 0; j < prompt.size(); ++j)
            put(s, k, located + static_cast<long>(j), static_cast<uint8_t>(prompt[j]));
        if (!prompt.empty() && model.column_one(0)) put(s, k, model.start, ' ');
        for (size_t i = 0; i < model.written.size(); ++i) {
            if (!model.written[i]) continue;
            put(s, k, model.start + static_cast<long>(i),
                i < model.line.size() ? static_cast<uint8_t>(model.line[i]) : ' ');
        }
        return s;
    }

    // A cell of the unscrolled canvas, where the text window has scrolled k rows.
    FUZZ_UNTRACED void put(ScreenState& s, long k, long cell, uint8_t ch) const {
        const long row = cell / 80 + 1 - k;
        if (row >= 1 && row <= 24)
            s.cells[static_cast<size_t>((row - 1) * 80 + cell % 80)] = Cell{ch, attr};
    }

    void cursor_of(size_t position, long k, int& row, int& column) const {
        const long cell = model.start + static_cast<long>(position);
        row = static_cast<int>(cell / 80 + 1 - k);
        column = static_cast<int>(cell % 80 + 1);
    }
};

std::string row_of(const ScreenState& s, int row) {
    std::string out;
    for (int c = 1; c <= 80; ++c) out += static_cast<char>(s.at(row, c).ch);
    return out;
}

// Whole screens compared at once; only a difference is looked at cell by cell.
template <typename Describe>
FUZZ_UNTRACED void same_cells(const ScreenState& actual, const ScreenState& expected,
                              Describe when) {
    if (std::memcmp(actual.cells.data(), expected.cells.data(), sizeof actual.cells) == 0) return;
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            if (actual.at(r, c) == expected.at(r, c)) continue;
            fuzz::fail(__FILE__, __LINE__,
                       when() + ": row " + std::to_string(r) + " column " + std::to_string(c) +
                           " attribute " + std::to_string(actual.at(r, c).attr) + ", expected " +
                           std::to_string(expected.at(r, c).attr) + "\n  actual   |" +
                           fuzz::shown(row_of(actual, r)) + "|\n  expected |" +
                           fuzz::shown(row_of(expected, r)) + "|");
        }
    }
}

// Checks every screen read_line presents while it waits for a key.
struct CheckingDisplay : testing::FakeDisplay {
    Scene* scene = nullptr;
    FUZZ_UNTRACED void present(const ScreenState& s) override {
        FakeDisplay::present(s);
        const LineModel& m = scene->model;
        if (m.end != LineModel::End::None) return;  // the end's own reports follow
        FUZZ_CHECK(m.line.size() <= limit && m.edit <= m.line.size(), "model");
        FUZZ_CHECK(s.row >= 1 && s.row <= 25 && s.column >= 1 && s.column <= 80,
                   "cursor at " + std::to_string(s.row) + "," + std::to_string(s.column));
        FUZZ_CHECK(s.cursor_visible, "the cursor is shown while a key is awaited");
        FUZZ_CHECK(s.insert_shape == m.insert, "cursor shape");
        FUZZ_CHECK(s.start_line == scene->start_line && s.stop_line == scene->stop_line,
                   "the normal shape is the located one");
        FUZZ_CHECK(bells == m.bells,
                   std::to_string(bells) + " bells, " + std::to_string(m.bells) + " expected");
        if (scene->on_bottom_row) return;
        int row, column;
        scene->cursor_of(m.edit, scene->scrolled(), row, column);
        FUZZ_CHECK(s.row == row && s.column == column,
                   "cursor at " + std::to_string(s.row) + "," + std::to_string(s.column) +
                       ", expected " + std::to_string(row) + "," + std::to_string(column));
        same_cells(s, scene->expected(), [&] { return "line " + fuzz::shown(m.line); });
    }
};

// Hands out the decoded keys and events one by one, applying each to the model as it goes.
// When the input runs out it presses Enter, so every call ends.
struct ScriptedKeyboard : Keyboard {
    std::deque<Input> inputs;
    Scene* scene = nullptr;
    bool break_mark = false;
    bool terminated = false;

    KeyEvent read_key(Key& key, std::optional<Ticks>) override {
        LineModel& m = scene->model;
        if (inputs.empty()) {
            key = Key::ascii(13);
            if (m.end != LineModel::End::None) return KeyEvent::Key;
            if (m.pausing) {
                m.pause_key(key);
            } else {
                m.key(key);
            }
            return KeyEvent::Key;
        }
        const Input in = inputs.front();
        inputs.pop_front();
        if (m.end != LineModel::End::None) {
            // The closing wait of a break takes any key; the input was flushed before it.
            key = in.key;
            return KeyEvent::Key;
        }
        switch (in.kind) {
            case Input::KeyPress:
                key = in.key;
                if (m.pausing) {
                    m.pause_key(key);
                } else if (m.key(key))
                    m.cursor_to(m.end == LineModel::End::CtrlC ? m.line.size() : m.edit);
                return KeyEvent::Key;
            case Input::BreakEvent:
                break_mark = true;
                m.end = LineModel::End::Break;
                return KeyEvent::Break;
            case Input::TerminateEvent:
                terminated = true;
                m.end = LineModel::End::Signal;
                return KeyEvent::Terminate;
            case Input::HangupEvent:
                terminated = true;
                m.end = LineModel::End::Signal;
                return KeyEvent::Hangup;
            case Input::TimeoutEvent:
                return KeyEvent::Timeout;
        }
        return KeyEvent::Timeout;
    }
    KeyEvent wait_new_key(std::optional<Ticks>) override { return KeyEvent::Timeout; }
    void flush() override { inputs.clear(); }
    bool take_break() override {
        const bool b = break_mark;
        break_mark = false;
        return b;
    }
    bool termination_requested() override { return terminated; }
};

std::deque<Input> decode_keys(const uint8_t* p, size_t n) {
    std::deque<Input> out;
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != 0xFF) {
            out.push_back({Input::KeyPress, Key::ascii(p[i])});
            continue;
        }
        if (++i == n) break;
        const int choice = p[i] % (extended_count + 5);
        if (choice < extended_count) {
            out.push_back({Input::KeyPress, Key::ext(static_cast<X>(choice + 1))});
        } else if (choice == extended_count) {
            out.push_back({Input::KeyPress, Key::ascii(0xFF)});
        } else {
            const Input::Kind kinds[] = {Input::BreakEvent, Input::TerminateEvent,
                                         Input::HangupEvent, Input::TimeoutEvent};
            out.push_back({kinds[choice - extended_count - 1], Key{}});
        }
    }
    return out;
}

}  // namespace
}  // namespace novex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace novex;
    if (size < 4) return 0;
    const int row = data[0] % 25 + 1;
    const int column = data[1] % 80 + 1;
    const size_t prompt_length = std::min<size_t>(data[2] % 101, size - 4);
    const int foreground = data[3] & 0x1F;
    const int background = (data[3] >> 5) & 0x07;
    const bool visible = (data[2] / 101) % 2 == 1;

    Scene scene;
    scene.prompt.assign(reinterpret_cast<const char*>(data + 4), prompt_length);
    scene.on_bottom_row = row == 25;

    testing::FakeClock clock;
    CheckingDisplay display;
    ScriptedKeyboard keyboard;
    testing::FakeSpeaker speaker{clock};
    testing::NoFileSystem files;
    testing::FakeProcessRunner processes;
    testing::FakeSystem system;
    Console console{Machine{display, keyboard, clock, speaker, files, processes, system}};

    // Paint every cell with its own character and colours, so that any stray write shows.
    for (int r = 1; r <= 25; ++r) {
        console.locate(r, 1);
        console.set_colors((r * 3) % 16, r % 8);
        std::string text;
        for (int c = 1; c <= 80; ++c) text += static_cast<char>('A' + (r * 80 + c) % 58);
        console.print_text(text, PrintEnd::Stay);
    }
    scene.painted = console.screen();
    console.locate(row, column, visible ? 1 : 0, scene.start_line, scene.stop_line);
    console.set_colors(foreground, background);
    scene.attr = console.attribute();
    scene.located = (row - 1) * 80 + (column - 1);
    scene.model.start = scene.located + static_cast<long>(prompt_length);

    keyboard.inputs = decode_keys(data + 4 + prompt_length, size - 4 - prompt_length);
    keyboard.scene = &scene;
    display.scene = &scene;

    const LineModel& m = scene.model;
    try {
        const Text got = console.read_line(scene.prompt);
        FUZZ_CHECK(m.end == LineModel::End::None, "read_line returned after an end");
        FUZZ_CHECK(got == m.line,
                   fuzz::shown(got) + " returned, " + fuzz::shown(m.line) + " expected");
        FUZZ_CHECK(got.size() <= limit, "length");
        const ScreenState& s = console.screen();
        FUZZ_CHECK(s.cursor_visible == visible && !s.insert_shape,
                   "the located visibility and the normal shape are back after Enter");
        FUZZ_CHECK(s.column == 1, "Enter ends with a new line");
        if (!scene.on_bottom_row) {
            int r, c;
            scene.cursor_of(m.edit, scene.scrolled(), r, c);
            const long extra = r >= 24 ? 1 : 0;
            FUZZ_CHECK(s.row == std::min(r + 1, 24), "the row below the cursor's row");
            same_cells(s, scene.expected(extra), [] { return std::string("after Enter"); });
        }
    } catch (const ProgramExit& e) {
        FUZZ_CHECK(m.end != LineModel::End::None, "the program ended without a break or signal");
        const int status = m.end == LineModel::End::Signal ? 1 : 0;
        FUZZ_CHECK(e.status == status, "exit status " + std::to_string(e.status));
        FUZZ_CHECK(display.restores == 1, "the terminal is given back once");
        if (m.end != LineModel::End::Signal && !scene.on_bottom_row) {
            std::string all;
            for (int r = 1; r <= 25; ++r) all += row_of(display.last, r);
            const size_t at = all.find("*Break*");
            FUZZ_CHECK(at != std::string::npos, "*Break* is shown");
            FUZZ_CHECK(all.find("Hit any key to return to system", at) != std::string::npos,
                       "the closing wait is shown after *Break*");
        }
    }
    return 0;
}
