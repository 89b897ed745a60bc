// The program: the real machine (the controlling terminal as screen and keyboard, the speaker,
// the clock, the file system, the command interpreter's child, the process itself) wired to the
// console and the editor.
#include <cstdio>
#include <memory>

#include "editor/editor.h"
#include "platform/files/dos_file_system.h"
#include "platform/linux_clock.h"
#include "platform/linux_system.h"
#include "platform/process/child_process.h"
#include "platform/process/plain_keys_for_child.h"
#include "platform/signals.h"
#include "platform/sound/speaker.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminfo_keys.h"
#include "platform/terminal/tty.h"
#include "platform/terminal/tty_keyboard.h"

int main() {
    using namespace novex;

    open_closed_standard_descriptors();
    std::unique_ptr<Tty> tty = Tty::open();
    if (!tty) {
        std::fputs("novex: no controlling terminal to show the editor on\n", stderr);
        return 1;
    }
    signals::install();

    int rows = 0;
    int columns = 0;
    tty->size(rows, columns);
    TerminalDisplay display(*tty, rows, columns);

    LinuxClock clock;
    TtyKeyboard keyboard(tty->fd(), clock, KeyDecoder(terminfo_key_strings(tty->fd())));
    keyboard.set_resize_handler([&display](int r, int c) { display.resize(r, c); });
    display.set_restore_extra([&keyboard] { return keyboard.disable_sequence(); });
    // SIGTSTP: the terminal given back as at an end, the process stopped, and on SIGCONT the
    // terminal taken again and the screen drawn whole, since the shell may have written on it.
    keyboard.set_suspend_handler([&](bool stop) {
        const bool protocol = !keyboard.disable_sequence().empty();
        if (stop) {
            if (protocol) keyboard.suspend_keyboard_protocol();
            display.restore();
            signals::stop_process();
        }
        signals::take_continued();
        tty->enter_raw();
        if (stop && protocol) keyboard.resume_keyboard_protocol();
        display.redraw();
    });

    std::unique_ptr<Speaker> speaker = make_speaker();
    DosFileSystem files;
    PtyProcessRunner child_runner(*tty, display);
    child_runner.set_keyboard([&keyboard](char erase) { return keyboard.take_typed_ahead(erase); },
                              [&keyboard](const std::string& bytes) { keyboard.give_back(bytes); });
    child_runner.set_resize_handler([&display](int r, int c) { display.resize(r, c); });
    PlainKeysForChild processes(child_runner, keyboard);
    LinuxSystem system;

    // Raw before anything is drawn or asked of the terminal; a crash from here on gives the
    // terminal back as found.
    tty->enter_raw();
    signals::set_emergency_restore(tty->fd(), tty->startup_modes(), display.restore_sequence());
    keyboard.start_keyboard_protocol();

    Console console{Machine{display, keyboard, clock, *speaker, files, processes, system}};
    console.start_up();
    EditorState state;
    run_editor(console, state);
}
