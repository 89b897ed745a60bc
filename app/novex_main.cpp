// The program: the real machine (the controlling terminal as screen and keyboard, the speaker,
// the clock, the file system, the command interpreter's child, the process itself) wired to the
// console and the editor.
#include <cstdio>
#include <memory>
#include <string_view>

#include "editor/editor.h"
#include "platform/files/dos_file_system.h"
#include "platform/linux_clock.h"
#include "platform/linux_system.h"
#include "platform/process/child_process.h"
#include "platform/process/plain_keys_for_child.h"
#include "platform/program_info.h"
#include "platform/signals.h"
#include "platform/sound/speaker.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminfo_keys.h"
#include "platform/terminal/tty.h"
#include "platform/terminal/tty_keyboard.h"

namespace novex {
namespace {

constexpr std::string_view usage =
    "Usage: novex [--help | --version]\n"
    "\n"
    "Full-screen editor for formal amateur-radio traffic messages, in a terminal of\n"
    "80x24 or more. Start it in a writable working folder that holds help.txt and\n"
    "bye.now; each message is appended to the log NOVEX.TXT there and written to a\n"
    "file named by its message number. Any other argument is ignored.\n"
    "\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Sample help.txt and bye.now: " NOVEX_EXAMPLES_DIR
    "\n"
    "The menu, the keys and the files are described in novex(1).\n";

constexpr std::string_view version = "novex " NOVEX_VERSION "\n";

}  // namespace
}  // namespace novex

int main(int argc, char** argv) {
    using namespace novex;

    // The editor reads no arguments but these two, answered before the terminal is touched (and
    // before a closed standard output is stood in for, so that its write error is reported).
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") return print_program_info("novex", usage);
        if (argument == "--version") return print_program_info("novex", version);
    }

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
