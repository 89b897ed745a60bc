// The keyboard of the PC on the controlling terminal: bytes from the terminal through the key
// decoder into a key buffer, waits that end on a key, a deadline or a signal, never by polling.
//
// The signals (platform/signals.h) must be installed for Ctrl-Break, the ends asked for by a
// signal, SIGWINCH, SIGTSTP and SIGCONT to end a wait; without them only the terminal does.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/machine.h"
#include "platform/terminal/key_decoder.h"

namespace novex {

class TtyKeyboard : public Keyboard {
  public:
    // `fd`: the terminal, in raw mode, opened for reading and writing (the keyboard writes its
    // queries and the progressive keyboard protocol's switches there).
    TtyKeyboard(int fd, Clock& clock, KeyDecoder decoder);

    // Ctrl-Break (SIGINT, or the terminal's Ctrl-Break key) ends the wait with Break;
    // SIGTERM/SIGHUP with Terminate; a terminal that is gone (hang-up, EIO, end of input) with
    // Hangup, and every later call ends the same way at once. Shift, Ctrl, Alt and the locks
    // alone are no keys here.
    KeyEvent read_key(Key& key, std::optional<Ticks> deadline) override;
    // Bytes waiting when it is called are read into the key buffer and do not end the wait; a
    // key pressed during it does and stays in the buffer (Shift, Ctrl, Alt and the locks alone
    // end it too, but are not kept).
    KeyEvent wait_new_key(std::optional<Ticks> deadline) override;
    // Drops what the terminal holds unread, the bytes not yet decoded and the key buffer.
    void flush() override;
    bool take_break() override;
    // Reads what the terminal holds, without waiting, into the key buffer: true when Ctrl-C or
    // Ctrl-Break is among it or SIGINT has come, the break mark then set (a Ctrl-C key taken out
    // of the buffer). For waits that are no key waits (a file's lock) and still end on a break.
    bool break_pressed();
    bool termination_requested() override;
    bool key_waiting() override { return !buffer_.empty(); }

    // The keys typed ahead (the key buffer, and what the terminal holds unread), taken out as
    // the bytes a plain terminal sends for them, for a child that reads the terminal itself.
    // `erase` is the child's erase character, sent for Backspace.
    std::string take_typed_ahead(char erase);
    // Bytes a child was given and never read: they are read as keys before anything the
    // terminal sends later.
    void give_back(const std::string& bytes);

    // Asked of every key as it is decoded: false drops it, as if never typed (it then ends no
    // wait). The program drops what is typed while the screen cannot be seen.
    void set_key_filter(std::function<bool(const Key&)> keep) { keep_ = std::move(keep); }
    // Called with the terminal's rows and columns whenever it has been resized (SIGWINCH), from
    // within a wait.
    void set_resize_handler(std::function<void(int rows, int columns)> handler);
    // Called from within a wait when SIGTSTP asks the program to stop (`stop`: give the terminal
    // back, stop, and take it again once continued), or when SIGCONT has continued a program
    // stopped by other means (take the terminal again). Without a handler both are ignored.
    void set_suspend_handler(std::function<void(bool stop)> handler);

    // Asks the terminal whether it speaks the progressive keyboard protocol (with the device
    // attributes as a fallback answer every terminal gives) and switches the protocol on when
    // the answer says so. Does not wait: answers already there are read at once, the rest by
    // the waits that follow (a pause, a key wait), whenever they come; they are never keys and
    // never end a pause. Keys typed meanwhile are kept. True when the protocol is on already.
    bool start_keyboard_protocol(Ticks patience = 0.5 * ticks_per_second);
    // Before start_keyboard_protocol(): `query` goes out first in the same write (questions of
    // the display: colours, the terminal's version, a cursor position report after a probe,
    // the cursor's shape). `answer` is called from within a wait once the terminal has
    // answered the device attributes, with every reply seen before them, or once `patience`
    // has passed without them, with what there is; then again whenever a later answer adds to
    // them.
    void ask_at_start(std::string query, std::function<void(const TerminalReplies&)> answer);
    // The bytes that switch the protocol off again; empty while it is off. Every end of the
    // program must send them (Display::restore, the crash handler via
    // signals::set_emergency_keyboard, which this class keeps up to date).
    std::string disable_sequence() const;
    // Switches the protocol off (before a child gets the terminal, and at the end) ...
    void suspend_keyboard_protocol();
    // ... and on again after a child, when the terminal speaks it.
    void resume_keyboard_protocol();

  private:
    struct Seen {
        bool key = false;        // a key, Modifier and Lock included
        bool break_key = false;  // the terminal's Ctrl-Break
    };
    std::optional<KeyEvent> end_event();
    Seen decode();
    // Waits for the terminal or a signal until `deadline` or the decoder's own deadline; reads
    // what has come. True when bytes were read.
    bool wait_once(std::optional<Ticks> deadline);
    bool read_terminal();
    void act_on_stop();
    void read_waiting();
    void handle_replies();
    void write_terminal(const std::string& bytes);
    void enable_protocol();

    int fd_;
    Clock& clock_;
    KeyDecoder decoder_;
    std::deque<Key> buffer_;
    bool hung_up_ = false;
    std::function<void(int, int)> on_resize_;
    std::function<bool(const Key&)> keep_;
    std::function<void(bool)> on_suspend_;
    bool awaiting_reply_ = false;  // the protocol query is out, no answer yet
    bool protocol_supported_ = false;
    bool protocol_on_ = false;
    std::string start_query_;
    std::function<void(const TerminalReplies&)> start_answer_;
    TerminalReplies start_replies_;
    Ticks answer_deadline_ = 0;
    bool answered_ = false;  // `start_answer_` has been called
};

}  // namespace novex
