// A console on fakes for the editor's unit tests, with a keyboard that notes what the screen
// showed at every pause.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "console/testing/fakes.h"
#include "editor/editor.h"
#include "editor/testing/menu_screen.h"
#include "platform/testing/screen_compare.h"

namespace novex::testing {

// A pause as the keyboard saw it: when it began, how long it was to last, and the screen that
// was presented while it ran.
struct SeenPause {
    Ticks start;
    Ticks length;
    ScreenState shown;
};

struct PauseNotingKeyboard : FakeKeyboard {
    PauseNotingKeyboard(FakeClock& c, FakeDisplay& d) : FakeKeyboard(c), display(d) {}
    FakeDisplay& display;
    std::vector<SeenPause> pauses;

    KeyEvent wait_new_key(std::optional<Ticks> deadline) override {
        if (deadline) pauses.push_back({clock.t, *deadline - clock.t, display.last});
        return FakeKeyboard::wait_new_key(deadline);
    }
};

struct EditorRig {
    FakeClock clock;
    FakeDisplay display;
    PauseNotingKeyboard keyboard{clock, display};
    FakeSpeaker speaker{clock};
    NoFileSystem files;
    FakeProcessRunner processes;
    FakeSystem system;
    Console console{Machine{display, keyboard, clock, speaker, files, processes, system}};
    EditorState state;

    // Each text typed ahead, followed by Enter.
    void lines(std::initializer_list<std::string> typed) {
        for (const std::string& t : typed) keyboard.line(t);
    }
    void lines(const std::vector<std::string>& typed) {
        for (const std::string& t : typed) keyboard.line(t);
    }
    const ScreenState& screen() const { return console.screen(); }
};

// The twenty fields of a form, named, so that a mismatch shows which field differs.
inline std::vector<std::string> form_fields(const MessageForm& f) {
    std::vector<std::string> out = {
        "your_call=" + f.your_call,
        "origin_call=" + f.origin_call,
        "priority=" + f.priority,
        "handling=" + f.handling,
        "date=" + f.date,
        "utc_time=" + f.utc_time,
        "message_number=" + f.message_number,
        "to=" + f.to,
        "address_line_1=" + f.address_line_1,
        "address_line_2=" + f.address_line_2,
        "city=" + f.city,
        "state=" + f.state,
        "zip_code=" + f.zip_code,
        "telephone=" + f.telephone,
        "from=" + f.from,
        "from_call=" + f.from_call,
    };
    for (size_t i = 0; i < f.text_lines.size(); ++i)
        out.push_back("text_line_" + std::to_string(i + 1) + "=" + f.text_lines[i]);
    out.push_back("signature=" + f.signature);
    return out;
}

}  // namespace novex::testing
