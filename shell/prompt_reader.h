// The interactive shell's command line, typed at its prompt.
//
// On a terminal the line is read as DOS's buffered keyboard input reads it: the terminal is set
// to the interpreter's own modes before every prompt (from the modes found at start, so that a
// command that left the terminal raw cannot make the prompt deaf to Enter and Ctrl-C), the
// typed characters are echoed by the interpreter, Backspace takes back the last one, and the
// keys are read one at a time, so that nothing typed after the line's Enter is taken: it stays
// for the command, or for whoever holds the terminal after the interpreter. After the line the
// terminal gets back the modes it had before the prompt, so the command runs in the modes the
// operator last set. Standard input that is not a terminal is read as it comes, without echo.
#pragma once

#include <signal.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>

namespace novex::shell {

class PromptReader {
  public:
    // `interrupted` is set by the interpreter's Ctrl-C handler.
    explicit PromptReader(volatile sig_atomic_t& interrupted);
    // Gives the terminal the modes found at start.
    ~PromptReader();
    PromptReader(const PromptReader&) = delete;
    PromptReader& operator=(const PromptReader&) = delete;

    // Shows the prompt (through `prompt`, after the modes are set) and reads one line, without
    // its end. A Ctrl-C drops what was typed and shows the prompt again on a new line. False at
    // the end of the input (Ctrl-D on an empty line, or a terminal that is gone).
    bool read(const std::function<void()>& prompt, std::string& line);

  private:
    bool read_from_terminal(const std::function<void()>& prompt, std::string& line);
    bool read_plain(const std::function<void()>& prompt, std::string& line);
    // The next byte of standard input; a Ctrl-C on the way drops the line typed so far and
    // shows the prompt again. False at the end of the input or on a read error.
    bool next_byte(const std::function<void()>& prompt, std::string& line, unsigned char& c);

    volatile sig_atomic_t& interrupted_;
    std::optional<termios> start_modes_;
};

}  // namespace novex::shell
