// The process itself on Linux: what start-up asks of it and how it ends.
#pragma once

#include "platform/machine.h"

namespace novex {

class LinuxSystem : public System {
  public:
    // The DOS this platform stands for: 6.22, the last of the line, which has every service the
    // program asks for.
    DosVersion dos_version() override { return DosVersion{6, 22}; }
    // Redirected means anything but the console: a file, a pipe, a device such as /dev/null, or
    // a terminal other than the controlling one. A descriptor that was closed at start (see
    // open_closed_standard_descriptors) named no file or pipe: it counts as the console, so the
    // reports still go to the screen.
    bool stdin_redirected() override;
    bool stdout_redirected() override;
    // Writes every byte to file descriptor 1, retrying after signals and partial writes; gives
    // up silently when the output is gone.
    void write_stdout(const std::string& bytes) override;
    void write_stderr(const std::string& bytes) override;
    // The environment as the process received it, in its order.
    std::vector<std::string> environment() override;
    // Ends the process at once with `status`. Every end has closed the channels and given the
    // terminal back before it comes here, so only C stdio is flushed (in case a library wrote
    // there) and _exit follows: no static destructors run while the speaker's thread may still
    // be about, and no atexit handler touches the terminal again.
    [[noreturn]] void exit(int status) override;
};

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, and notes it, before anything
// else opens a file: otherwise the terminal, a pipe or a file of the program's own would take its
// number and receive what is meant for standard output or error. Call first thing in main.
void open_closed_standard_descriptors();

// Whether `fd` is the controlling terminal of this process.
bool is_controlling_terminal(int fd);

}  // namespace novex
