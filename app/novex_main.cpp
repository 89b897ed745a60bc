// The program: the real machine (the controlling terminal as screen and keyboard, the speaker,
// the clock, the file system, the command interpreter's child, the process itself) wired to the
// console and the editor.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "editor/editor.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/rescue_file.h"
#include "platform/linux_clock.h"
#include "platform/linux_system.h"
#include "platform/process/child_process.h"
#include "platform/process/plain_keys_for_child.h"
#include "platform/program_info.h"
#include "platform/signals.h"
#include "platform/sound/speaker.h"
#include "platform/sound/speaker_queue.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_display.h"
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
    "file named by its message number. Any other option is an error (status 2).\n"
    "\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Sample help.txt and bye.now: " NOVEX_EXAMPLES_DIR
    "\n"
    "The menu, the keys and the files are described in novex(1).\n";

constexpr std::string_view version = "novex " NOVEX_VERSION "\n";

// The console's display, which after the terminal is given back says on standard error, on a
// line of its own, which terminal description was drawn for where it is not the terminal's own.
class NotedDisplay : public Display {
  public:
    explicit NotedDisplay(TerminalDisplay& display) : display_(display) {}
    void present(const ScreenState& screen) override { display_.present(screen); }
    void bell() override { display_.bell(); }
    void restore() override {
        display_.restore();
        const TerminalCaps& caps = display_.caps();
        if (!caps.fallback_reason.empty() && !noted_) {
            // The display left the cursor at the start of a row.
            std::fprintf(stderr, "novex: drawn as a VT100 with ANSI colours: %s\n",
                         caps.fallback_reason.c_str());
            noted_ = true;
        }
    }

  private:
    TerminalDisplay& display_;
    bool noted_ = false;
};

// For the tests of the end by std::terminate only: with NOVEX_TEST_THROW_ON_KEY set to one
// character, typing that character throws an exception that nothing catches. Unset, the
// keyboard is used as it is.
class ThrowingKeyboard : public Keyboard {
  public:
    ThrowingKeyboard(Keyboard& keyboard, char key) : keyboard_(keyboard), key_(key) {}
    KeyEvent read_key(Key& key, std::optional<Ticks> deadline) override {
        const KeyEvent event = keyboard_.read_key(key, deadline);
        if (event == KeyEvent::Key && key == Key::ascii(static_cast<uint8_t>(key_)))
            throw std::logic_error("NOVEX_TEST_THROW_ON_KEY");
        return event;
    }
    KeyEvent wait_new_key(std::optional<Ticks> deadline) override {
        return keyboard_.wait_new_key(deadline);
    }
    void flush() override { keyboard_.flush(); }
    bool take_break() override { return keyboard_.take_break(); }
    bool termination_requested() override { return keyboard_.termination_requested(); }
    bool key_waiting() override { return keyboard_.key_waiting(); }

  private:
    Keyboard& keyboard_;
    char key_;
};

// For the tests of a crash on the speaker's thread only: with NOVEX_TEST_FAULT_IN_TONE naming a
// FIFO, the first tone waits on that thread until the FIFO is opened for writing, then makes a
// real fault there (a write to a page that may not be written).
class FaultingTones : public ToneOutput {
  public:
    explicit FaultingTones(std::string trigger) : trigger_(std::move(trigger)) {}
    void play(int, Ticks, ToneControl&) override {
        const int fd = ::open(trigger_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED) *static_cast<volatile char*>(page) = 1;
    }
    bool finish(ToneControl&) override { return true; }
    void silence() override {}

  private:
    std::string trigger_;
};

std::unique_ptr<Speaker> chosen_speaker() {
    if (const char* trigger = std::getenv("NOVEX_TEST_FAULT_IN_TONE"); trigger && trigger[0])
        return std::make_unique<QueuedSpeaker>(std::make_unique<FaultingTones>(trigger));
    return make_speaker();
}

}  // namespace
}  // namespace novex

int main(int argc, char** argv) {
    using namespace novex;

    // The editor reads no arguments but these two, answered before the terminal is touched (and
    // before a closed standard output is stood in for, so that its write error is reported). Any
    // other option is a mistake said so in one line; a word that is not an option is ignored.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") return print_program_info("novex", usage);
        if (argument == "--version") return print_program_info("novex", version);
        if (argument.size() > 1 && argument[0] == '-') {
            std::fprintf(stderr, "novex: unknown option '%s' (novex --help shows the usage)\n",
                         argv[i]);
            return 2;
        }
    }

    open_closed_standard_descriptors();
    std::unique_ptr<Tty> tty = Tty::open();
    if (!tty) {
        std::fputs("novex: no controlling terminal to show the editor on\n", stderr);
        return 1;
    }
    signals::install();
    // A crash keeps the message being typed as every other end does.
    prepare_rescue_places();
    signals::set_crash_hooks(keep_staged_record, report_staged_record);

    int rows = 0;
    int columns = 0;
    tty->size(rows, columns);
    TerminalDisplay display(*tty, rows, columns);
    if (display.caps().cannot_address) {
        std::fprintf(stderr,
                     "novex: TERM=%s cannot move the cursor; novex needs a terminal that can\n",
                     display.caps().name.c_str());
        return 1;
    }
    NotedDisplay noted_display(display);

    LinuxClock clock;
    TtyKeyboard keyboard(tty->fd(), clock, KeyDecoder(display.caps().keys));
    keyboard.set_resize_handler([&display](int r, int c) { display.resize(r, c); });
    display.set_restore_extra([&keyboard] { return keyboard.disable_sequence(); });
    // SIGTSTP: the terminal given back as at an end, the process stopped, and on SIGCONT the
    // terminal taken again and the screen drawn whole, since the shell may have written on it.
    const auto suspend = [&](bool stop) {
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
    };
    keyboard.set_suspend_handler(suspend);
    // While the terminal is too small the notice hides the screen: a key typed then would land
    // in a field unseen, so it is dropped with the bell. Ctrl-C still ends the program.
    keyboard.set_key_filter([&display](const Key& k) {
        const bool held_alone =
            k.extended == ExtendedKey::Modifier || k.extended == ExtendedKey::Lock;
        if (!display.too_small() || k == Key::ascii(3) || held_alone) return true;
        display.bell();
        return false;
    });

    std::unique_ptr<Speaker> speaker = chosen_speaker();
    DosFileSystem files;
    files.set_wait_break([&keyboard] { return keyboard.break_pressed(); });
    PtyProcessRunner child_runner(*tty, display);
    child_runner.set_keyboard([&keyboard](char erase) { return keyboard.take_typed_ahead(erase); },
                              [&keyboard](const std::string& bytes) { keyboard.give_back(bytes); });
    child_runner.set_resize_handler([&display](int r, int c) { display.resize(r, c); });
    child_runner.set_suspend_handler(suspend);
    PlainKeysForChild processes(child_runner, keyboard);
    LinuxSystem system;

    // Raw before anything is drawn or asked of the terminal; a crash from here on gives the
    // terminal back as found.
    tty->enter_raw();
    signals::set_emergency_restore(tty->fd(), tty->startup_modes(), display.restore_sequence());
    // The display's questions (the default background, whether a repeat is honoured) go out
    // with the keyboard's. Nothing waits for the answers: the first screen is drawn when they
    // come, within the loading line's pause, which runs its full length from its start.
    display.hold_first_paint();
    keyboard.ask_at_start(display.startup_query(), [&](const TerminalReplies& replies) {
        display.answered(replies);
        // The answers may add to what a crash must give back (the cursor's colour).
        signals::set_emergency_restore(tty->fd(), tty->startup_modes(), display.restore_sequence());
    });
    keyboard.start_keyboard_protocol();

    const char* throw_on = std::getenv("NOVEX_TEST_THROW_ON_KEY");
    ThrowingKeyboard throwing(keyboard, throw_on != nullptr ? throw_on[0] : '\0');
    Keyboard& keys =
        throw_on != nullptr && throw_on[0] != '\0' ? static_cast<Keyboard&>(throwing) : keyboard;
    Console console{Machine{noted_display, keys, clock, *speaker, files, processes, system}};
    console.start_up();
    EditorState state;
    run_editor(console, state);
}
