// DOS names on the Linux file system. Drive C: is the whole file system: "C:\" is "/", and C:'s
// current directory is the process's working directory. No other drive exists.
//
// Each component of a name is found among the entries that exist that differ from it only in
// the case of a to z, the first in byte order: the upper-case name where it exists, so that
// every spelling reaches the same file; a file that has to be created gets the name as given,
// upper-cased. "\" and "/" both separate directories.
//
// The DOS device names, with any extension and in any directory, open devices: PRN and LPT1 to
// LPT3 print through the print spooler, NUL is /dev/null, CON the console (the controlling
// terminal), AUX and COM1 to COM4 the serial ports /dev/ttyS0 to /dev/ttyS3. Any other name
// that reaches a character device or a FIFO opens it as a device too.
//
// Errors come from errno: a directory on the path missing is "Path not found", a write that
// finds no room "Disk full", a read-only file system "Permission denied", a directory or a
// refused access "Path/File access error", no free descriptor "Too many files". A block device
// is refused as "Path/File access error".
//
// A disk file is locked from its open to its close (file_lock.h), so that writers of one log
// never come between each other: the open waits silently while another holds it, and one that
// another program keeps locked (a record lock or a flock) for longer than lock_wait_ms (30
// seconds, log_file_rules.h) is refused with "Permission denied". A file created is synced into
// its folder. Names created hold code page 437 characters in the locale's encoding (UTF-8 on a
// UTF-8 locale).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/machine.h"

namespace novex {

// The devices behind the file names DOS reserves (PRN, NUL, CON, AUX, COMn, LPTn), which are
// files in every folder; not the console's named devices (DeviceName: KYBD:, SCRN:, ...).
enum class ReservedDevice : uint8_t { Printer, Null, Console, Serial1, Serial2, Serial3, Serial4 };

// The device a file name (the last component of a path, any extension) stands for.
std::optional<ReservedDevice> reserved_device_of(const std::string& file_name);

// Opens one of them for writing. `rest` holds serial settings ("9600,N,8,1"), else is empty.
ErrorCode open_reserved_device(ReservedDevice device, const std::string& rest,
                               std::unique_ptr<File>& out);

// A name written the DOS way or relative to the working directory ("C:\LOG\NOVEX.TXT",
// "sub\novex.txt", "/tmp/X") as the Linux path it reaches: each component found
// case-insensitively; what is missing from the first missing component on is upper-cased.
// `found` tells whether the whole path exists. A drive other than C: gives "" and false.
// Device names are not looked at here (see reserved_device_of).
std::string resolve_dos_path(const std::string& dos_or_relative, bool& found);

class DosFileSystem : public FileSystem {
  public:
    std::optional<std::string> current_directory(char drive) override;
    ErrorCode open(const std::string& dos_path, OpenMode mode, std::unique_ptr<File>& out) override;
    ErrorCode open_device(DeviceName device, const std::string& rest,
                          std::unique_ptr<File>& out) override;
    // The rescue file of rescue_file.h, under the same lock and wait.
    RescueOutcome keep_rescued(const std::string& record) override;
    void stage_rescued(const std::string& record) override;

    // Asked between the tries while open waits for a file's lock (another writer holds it, even
    // a stopped one): true ends the wait as a break (Ctrl-C typed meanwhile), and the open fails
    // with the break mark set. Unset, only an end asked for by a signal ends the wait.
    void set_wait_break(std::function<bool()> check);
};

}  // namespace novex
