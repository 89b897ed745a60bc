// The console and system services: the text screen, tones and pauses, line input, the output
// channels, the command interpreter, and the program's start, ends and fatal errors.
//
// No operation returns an error. An operation that fails ends the program through
// report_fatal_error (or the short report), which closes the channels, gives the terminal back
// and ends the process through System::exit; fakes make that throw ProgramExit. Operations that
// can fail take the caller's source location: the fatal-error report names it as the address of
// the failing operation.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>

#include "console/text.h"
#include "platform/machine.h"

namespace novex {

enum class PrintEnd : uint8_t { NewLine, Stay, NextZone };

using Where = std::source_location;

// What start-up found and the ends give back.
struct StartupRecord {
    bool break_checking = false;
    bool stdin_redirected = false;
    bool stdout_redirected = false;
    int start_line = 6;
    int stop_line = 7;
};

// One open output channel.
struct Channel {
    OpenMode mode = OpenMode::Output;
    std::unique_ptr<File> file;
    enum class Kind : uint8_t { Disk, CharDevice, Scrn, Cons, Com, Lpt } kind = Kind::Disk;
    int line_width = 255;          // 255: unlimited
    uint8_t column = 0;            // 8-bit, wraps from 255 to 0
    bool discard_pending = false;  // an Output disk file not yet cut: nothing reached it
    std::string buffer;            // up to 512 bytes for disk files, 1 for character devices
    std::string full_path;         // the normalised DOS path, for the second-open check
    // An Append disk file is written whole or not at all: the write position found at the open
    // and the bytes that stood from there to the end (an end-of-file tail), put back when the
    // file cannot be written and closed in full.
    bool whole_or_nothing = false;
    uint64_t write_start = 0;
    std::string overwritten_tail;
};

// A tone in the schedule: sounding from `start` until `end` (clock ticks).
struct ToneSlot {
    Ticks start;
    Ticks end;
};

class Console {
  public:
    explicit Console(Machine machine);

    // --- Text screen (screen.cpp) --------------------------------------------------------
    // Blanks rows 1..25 in the current colours; cursor to 1,1; visibility and shape kept.
    void clear_screen();
    // Foreground 0..31, background 0..15; at least one must be given.
    void set_colors(std::optional<int> foreground, std::optional<int> background,
                    Where where = Where::current());
    // Row 1..25, column 1..80, visible 0/1, scan lines 0..31. Omitted arguments keep their
    // value; a stop line needs a start line; a start line alone sets both.
    void locate(std::optional<int> row, std::optional<int> column,
                std::optional<int> visible = std::nullopt, std::optional<int> start = std::nullopt,
                std::optional<int> stop = std::nullopt, Where where = Where::current());
    // On the screen, or on the selected channel until the first NewLine.
    void print_text(const Text& text, PrintEnd end, Where where = Where::current());

    // --- Tones and pauses (tones.cpp, pause.cpp) ----------------------------------------
    // Frequency 0 or 37..32767 Hz; duration 0 <= ticks < 65535.5.
    void play_tone(int frequency, double duration, Where where = Where::current());
    // Returns when the time has passed or a new key has been pressed.
    void pause_seconds(int32_t seconds);
    // Stops the tone that sounds and drops the queue.
    void stop_tones();

    // --- Line input (line_input.cpp) ----------------------------------------------------
    // `typed_into`, when given (a message's field), holds the line as it stands after every key,
    // so that an end in the middle of the line keeps what was typed of it.
    Text read_line(const Text& prompt, Text* typed_into = nullptr);

    // --- Output channels (channels.cpp) -------------------------------------------------
    void open_output(const Text& name, int channel, OpenMode mode, Where where = Where::current());
    void select_channel(int channel, Where where = Where::current());
    void close_channel(int channel, Where where = Where::current());
    // `abnormal`: an end other than end_program; channels whose discard is still pending are
    // closed without cutting their file.
    void close_all_channels(bool abnormal = false);

    // --- Command interpreter (shell_command.cpp) ---------------------------------------
    void run_shell_command(const Text& command_line, Where where = Where::current());

    // --- The message being typed (program.cpp) -----------------------------------------
    // While a rescue is set, every end but end_program first asks it for the message's bytes
    // (empty: nothing typed yet) and keeps them through FileSystem::keep_rescued, then shows
    // one line saying where (or that they could not be kept) after the report's own text, and
    // once the terminal is given back writes the record itself to standard error. While it is
    // set, the record is also staged (FileSystem::stage_rescued) whenever line input has
    // shown a field's keys and waits for the next, and whenever it accepts a field's line; an
    // end's keep stages it once more and clears it only once the keep has succeeded.
    void set_rescue(std::function<std::string()> record);
    void clear_rescue();

    // --- Program start, end and fatal errors (program.cpp) ------------------------------
    // The start-up checks and record; ends the program itself where the DOS version is too old.
    void start_up();
    [[noreturn]] void end_program();
    [[noreturn]] void end_by_break();
    [[noreturn]] void report_fatal_error(ErrorCode code, Where where = Where::current());
    [[noreturn]] void short_report(const std::string& message);
    // SIGTERM, SIGHUP or a lost terminal: channels closed, terminal restored, status 1.
    [[noreturn]] void end_by_signal();
    // The break check of line input and tones: acts on a set break mark or a termination.
    void break_check();

    // --- Keyboard handler (keyboard_handler.cpp) ----------------------------------------
    // The keys the keyboard handler keeps for itself, for a key wait to hand over: the pause
    // (Pause, Ctrl-NumLock) waits for the next key that is not a lock, modifier or Ins key and
    // swallows it; the printer echo (Ctrl-PrtSc) switches on or off; a Break key ends by break.
    // True when the key was one of them and has been acted on.
    bool keyboard_handler_key(const Key& key);

    // --- State, for reading (the tests compare it) ----------------------------------------
    const ScreenState& screen() const { return screen_; }
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    uint8_t attribute() const;
    const StartupRecord& startup_record() const { return startup_; }

  private:
    friend class LineEditor;  // line_input.cpp: edits the line's cells in place

    // Draws the model on the display (before every wait).
    void present();

    // The next key, waited for as long as it takes. A Break ends the program by break (with
    // the break mark taken first, or left set), a termination or a hang-up by signal.
    enum class BreakMark : uint8_t { Take, Keep };
    Key next_key(BreakMark mark);

    // The text screen's primitives (screen.cpp), shared by printing, line input, the reports
    // and the return from the child. Characters are written in the current colours, or (Cell)
    // as DOS writes to its console: into the cells' own colours, a row brought in taking those
    // of the cell the cursor stood on.
    enum class Ink : uint8_t { Current, Cell };
    // The text window (rows 1 to text_window_rows) up by one row, the row brought in blank in
    // `fill`.
    void scroll_text_window(uint8_t fill);
    // The cursor one row down in its column, the window scrolling from its last row; from the
    // bottom row the cursor goes to the window's last row, which scrolls.
    void line_feed(Ink ink);
    // To column 1 of the next row, as line_feed.
    void new_line(Ink ink = Ink::Current);
    // At the cursor, making a pending wrap (column 81) a new line first.
    void put_char(uint8_t ch, Ink ink = Ink::Current);
    // Columns left on the cursor's row.
    int room() const { return screen_columns + 1 - screen_.column; }

    void print_on_screen(const Text& text, PrintEnd end);
    void print_on_channel(Channel& channel, const Text& text, PrintEnd end, const Where& where);
    void write_channel_bytes(Channel& channel, const std::string& bytes, const Where& where);
    void flush_channel(Channel& channel, const Where& where);
    // A failed write or close of a channel: the fatal-error report, or the end by signal when
    // a termination request cut the write short.
    [[noreturn]] void fail_write(ErrorCode error, const Where& where);
    // Cuts a discard-pending file and writes the buffer; the error is the caller's to report.
    ErrorCode write_out(Channel& channel);
    // The closing wait of the break and the fatal-error report ("Hit any key ...").
    void closing_wait();
    // Printer echo (keyboard_handler.cpp): console output also goes to the printer, one print
    // job while it is on.
    void switch_printer_echo();
    void echo_to_printer(const std::string& bytes);
    void echo_printed(const Text& text, PrintEnd end);
    void end_printer_echo();
    // Writes a report text to standard output: at the cursor on the screen when standard output
    // is the terminal, else to the redirected stream.
    void write_report(const std::string& bytes);
    // Keeps the message being typed, once, and says where; nothing without a rescue set.
    // `then_wait`: the closing wait follows, which begins the next line itself.
    void keep_rescued_message(bool then_wait);
    // Hands the record a crash would keep to the machine (line input calls it before it waits).
    void stage_rescue();
    // Puts a whole-or-nothing channel's file back as it was at the open; where that fails too,
    // notes it for the report (the log may hold part of the record).
    void restore_before_record(Channel& channel);
    // Gives back the cursor shape and the terminal, then ends the process.
    [[noreturn]] void finish(int status);

    Machine machine_;
    ScreenState screen_;
    int foreground_ = 7;
    int background_ = 0;
    std::deque<ToneSlot> tones_;
    std::array<std::unique_ptr<Channel>, 256> channels_;
    int selected_channel_ = 0;  // 0: the screen
    StartupRecord startup_;
    bool ending_ = false;  // an abnormal end is under way: a further failure must not recurse
    std::unique_ptr<File> printer_echo_;  // the print job while the printer echo is on
    int printer_column_ = 0;              // characters since the echo's last line end
    // The line read_line is editing, for the printer echo: it gets the line as entered when the
    // line ends, by Enter or by a break.
    Text typed_line_;
    std::function<std::string()> rescue_;  // the message being typed, while it is not safe
    std::string rescued_record_;           // the record kept at this end, for standard error
    // While the log's record is on its way: where it may stand in the log (a mark kept before
    // the message's record in the rescue file); and the line the report adds when the log could
    // not be put back as it was.
    std::string rescue_mark_;
    std::string damage_note_;
    bool report_at_line_start_ = true;  // the last report text ended its line
};

}  // namespace novex
