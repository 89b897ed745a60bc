// The small interfaces where the console meets the machine. The console is pure logic over
// these; the platform implements them for a Linux terminal, and the tests implement them as
// fakes. None of them reports errors by exception: operations that can fail return an ErrorCode.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace novex {

// ---------------------------------------------------------------------------------------------
// The text screen as the console models it: 80 x 25 cells of code page 437 characters, each with
// the adapter's attribute byte (bit 7 blink, bits 6-4 background, bits 3-0 foreground).
constexpr int screen_columns = 80;
constexpr int screen_rows = 25;
// Console output scrolls the text window, rows 1 to 24; the bottom row below it never scrolls.
constexpr int text_window_rows = 24;
constexpr int bottom_row = screen_rows;

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

struct ScreenState {
    std::array<Cell, screen_columns * screen_rows> cells{};
    int row = 1;     // 1..25
    int column = 1;  // 1..81; 81 means a wrap is pending (shown in column 80)
    bool cursor_visible = false;
    int start_line = 6;  // cursor shape as scan lines of an 8-line cell
    int stop_line = 7;
    bool insert_shape = false;  // line input shows its insert cursor

    Cell& at(int r, int c) { return cells[(r - 1) * screen_columns + (c - 1)]; }
    const Cell& at(int r, int c) const { return cells[(r - 1) * screen_columns + (c - 1)]; }
};

// Draws the model on the real display. present() sends what changed since the last call, in one
// write; it is called wherever the program is about to wait (for a key, a pause, a child).
class Display {
  public:
    virtual ~Display() = default;
    virtual void present(const ScreenState& screen) = 0;
    // The console bell (character 7 to the system console).
    virtual void bell() = 0;
    // Gives the terminal back as it was found: modes, keypad, autowrap, colours reset, cursor
    // visible in the shape found at start. The screen's contents stay as they are.
    virtual void restore() = 0;
};

// ---------------------------------------------------------------------------------------------
// Keys as the PC keyboard delivers them: an ASCII code (0..255, Ctrl-letters included), or an
// extended key without a code.
enum class ExtendedKey : uint8_t {
    None,
    // The keys in their groups.
    // clang-format off
    Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
    CtrlLeft, CtrlRight, CtrlHome, CtrlEnd, CtrlPageUp, CtrlPageDown,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    // clang-format on
    ShiftedFunction,  // shifted, Ctrl- or Alt- combined function keys
    AltLetter,        // Alt with a letter or digit
    Modifier,         // Shift, Ctrl or Alt pressed alone (only where the terminal reports it)
    Lock,             // Caps Lock, Num Lock, Scroll Lock pressed alone
    // These three only where the terminal speaks the progressive keyboard protocol:
    Break,      // Ctrl-Break; the keyboard turns it into the break mark, never a key
    PauseKey,   // Pause, or Ctrl-NumLock: the pause of the keyboard handler
    PrintEcho,  // Ctrl-PrtSc: printer echo on or off
    Other,      // anything else the terminal sends that the PC keyboard has no use for
};

struct Key {
    ExtendedKey extended = ExtendedKey::None;  // None: an ASCII key with `code`
    uint8_t code = 0;
    bool operator==(const Key&) const = default;
    static Key ascii(uint8_t c) { return Key{ExtendedKey::None, c}; }
    static Key ext(ExtendedKey k) { return Key{k, 0}; }
    bool is_ascii() const { return extended == ExtendedKey::None; }
};

// What a wait on the keyboard ended with.
enum class KeyEvent : uint8_t {
    Key,        // a key (the key itself is in the out-parameter or the key buffer)
    Timeout,    // the deadline passed
    Break,      // Ctrl-Break: the break mark is set
    Terminate,  // SIGTERM or SIGHUP: end the program in order
    Hangup,     // the terminal is gone (POLLHUP, EIO, end of input)
};

// Clock ticks: 1193182 / 65536 per second, counted as a real number since an arbitrary start.
using Ticks = double;

class Keyboard {
  public:
    virtual ~Keyboard() = default;
    // Takes the next key from the key buffer, waiting for one until `deadline` (none: forever).
    virtual KeyEvent read_key(Key& key, std::optional<Ticks> deadline) = 0;
    // For pauses: reads everything already waiting into the key buffer first, then waits until
    // a new key is pressed (KeyEvent::Key, the key stays in the buffer) or the deadline passes.
    virtual KeyEvent wait_new_key(std::optional<Ticks> deadline) = 0;
    // Drops every key typed ahead.
    virtual void flush() = 0;
    // The break mark, set by Ctrl-Break (SIGINT); take_break() reads and clears it.
    virtual bool take_break() = 0;
    // SIGTERM/SIGHUP or a lost terminal has been seen.
    virtual bool termination_requested() = 0;
    // Whether a key already waits in the key buffer (nothing is read, nothing waits): line input
    // draws once for a run of keys typed ahead instead of once per key.
    virtual bool key_waiting() { return false; }
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual Ticks now() = 0;
    virtual void sleep_until(Ticks t) = 0;
};

constexpr double ticks_per_second = 1193182.0 / 65536.0;

// Sounds square-wave tones one after another in the background.
class Speaker {
  public:
    virtual ~Speaker() = default;
    // Queues a tone behind those already queued; frequency 0 is a silent rest.
    virtual void sound(int frequency, Ticks duration) = 0;
    // Silences the speaker at once and drops every queued tone.
    virtual void stop() = 0;
};

// ---------------------------------------------------------------------------------------------
// Error numbers of the system; the texts are in console/error_codes.h.
enum class ErrorCode : int {
    None = 0,
    IllegalFunctionCall = 5,
    OutOfMemory = 7,
    DeviceTimeout = 24,
    DeviceFault = 25,
    OutOfPaper = 27,
    BadFileNameOrNumber = 52,
    FileNotFound = 53,
    BadFileMode = 54,
    FileAlreadyOpen = 55,
    DeviceIoError = 57,
    DiskFull = 61,
    BadFileName = 64,
    TooManyFiles = 67,
    DeviceUnavailable = 68,
    PermissionDenied = 70,
    DiskNotReady = 71,
    DiskMediaError = 72,
    AdvancedFeatureUnavailable = 73,
    PathFileAccessError = 75,
    PathNotFound = 76,
};

// ---------------------------------------------------------------------------------------------
// Files and devices. Paths here are normalised DOS full paths ("C:\DIR\NAME.EXT", upper case).
enum class OpenMode : uint8_t { Output, Append };

class File {
  public:
    virtual ~File() = default;
    // True for a character device (PRN, NUL, a tty, ...): unbuffered, never truncated.
    virtual bool is_char_device() const = 0;
    // Switches a character device to raw transfer.
    virtual ErrorCode set_raw() = 0;
    virtual ErrorCode size(uint64_t& out) = 0;
    // Reads up to `n` bytes at `offset`.
    virtual ErrorCode read_at(uint64_t offset, size_t n, std::string& out) = 0;
    // Writes all bytes at the current position; a short write is an error (DiskFull on disks).
    virtual ErrorCode write(const std::string& bytes) = 0;
    virtual ErrorCode seek(uint64_t offset) = 0;
    virtual ErrorCode truncate_to_zero() = 0;
    // Cuts the file to `length` bytes, the position unchanged; a device has nothing to cut.
    virtual ErrorCode truncate(uint64_t /*length*/) { return ErrorCode::None; }
    // Flushes to stable storage (fsync) and keeps the file open; nothing to do for a device.
    virtual ErrorCode sync() { return ErrorCode::None; }
    // Flushes to stable storage (fsync) and closes.
    virtual ErrorCode close() = 0;
    // Names the file itself whatever path reached it (device and inode), so that one file is
    // never open on two channels; empty where that cannot be told.
    virtual std::string identity() const { return {}; }
    // The console (CON): its output belongs on the console's screen, not written past it.
    virtual bool is_console() const { return false; }
    // For an abnormal end: a file that this open created is removed again (with its name synced
    // away), so that nothing is left behind that did not exist before; any other file, and a
    // name that meanwhile leads to another file, is left alone. True when it was removed.
    virtual bool remove_if_created() { return false; }
};

// Where a message went that the program had to end with before its record was whole in the log.
struct RescueOutcome {
    bool kept = false;
    std::string line;  // where it went (or why nowhere), as the operator is shown it
};

// The named devices of the device table (four letters and a colon); not the devices behind
// reserved file names such as PRN (ReservedDevice, platform/files).
enum class DeviceName : uint8_t { Kybd, Scrn, Cons, Com1, Com2, Lpt1, Lpt2, Lpt3, Pipe };

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // The current directory of a drive as a DOS path without the drive ("\" or "\DIR\SUB"),
    // upper-cased; nullopt when the drive does not exist.
    virtual std::optional<std::string> current_directory(char drive) = 0;
    // Opens an existing file, or creates it (upper-cased name) when missing. Directories on the
    // path are found case-insensitively. DOS device names open the platform's devices. A disk
    // file is held locked against every other writer until its close.
    virtual ErrorCode open(const std::string& dos_path, OpenMode mode,
                           std::unique_ptr<File>& out) = 0;
    // Opens a named device (COM1, COM2 with their settings in `rest`; LPT1..3; CONS).
    virtual ErrorCode open_device(DeviceName device, const std::string& rest,
                                  std::unique_ptr<File>& out) = 0;
    // Appends a message's record to the rescue file, whole or not at all, and syncs it; where
    // that fails, to a file of its own in the working folder, else in the temporary folder.
    virtual RescueOutcome keep_rescued(const std::string& /*record*/) {
        return RescueOutcome{false, "Message not kept: no rescue file"};
    }
    // The record a crash would keep, brought up to date while a message is typed (empty:
    // nothing); a crash cannot ask for it, so it is handed over before.
    virtual void stage_rescued(const std::string& /*record*/) {}
};

// ---------------------------------------------------------------------------------------------
// Child processes: the command interpreter.
enum class RunResult : uint8_t {
    Done,         // the interpreter ran and ended (whatever its own status)
    NotFound,     // no file at the path, path not found, access denied, bad program file
    OutOfMemory,  // the interpreter could not be started for want of memory
    Terminated,   // SIGTERM/SIGHUP or a lost terminal while the child ran
};

class ProcessRunner {
  public:
    virtual ~ProcessRunner() = default;
    // Runs the program at `path` (a Linux or DOS-style path) with `args` (argv[1..]) and the
    // environment `env`, in a pseudo-terminal whose output lands in `screen` (cells, cursor) and
    // is presented on the display as it comes; keys go to the child. Returns when it has ended.
    virtual RunResult run(const std::string& path, const std::vector<std::string>& args,
                          const std::vector<std::string>& env, ScreenState& screen) = 0;
};

// ---------------------------------------------------------------------------------------------
// The process itself: what start-up examines and how the program ends.
struct DosVersion {
    int major = 6;
    int minor = 22;
};

class System {
  public:
    virtual ~System() = default;
    virtual DosVersion dos_version() = 0;
    virtual bool stdin_redirected() = 0;
    virtual bool stdout_redirected() = 0;
    // Writes bytes to standard output when it is redirected (the reports and "*Break*").
    virtual void write_stdout(const std::string& bytes) = 0;
    // Writes bytes to standard error (a rescued message's record, after the terminal is given
    // back).
    virtual void write_stderr(const std::string& /*bytes*/) {}
    virtual std::vector<std::string> environment() = 0;
    // Ends the process with `status`. Fakes throw ProgramExit instead.
    [[noreturn]] virtual void exit(int status) = 0;
};

// Thrown by fake Systems so that tests can observe an end of the program.
struct ProgramExit {
    int status;
};

// Everything the console needs of the machine.
struct Machine {
    Display& display;
    Keyboard& keyboard;
    Clock& clock;
    Speaker& speaker;
    FileSystem& files;
    ProcessRunner& processes;
    System& system;
};

}  // namespace novex
