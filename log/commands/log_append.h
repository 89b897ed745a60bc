// Writing a record into the log from novex-log, as the editor writes one: under the log's lock
// (platform/files/file_lock.h), at the append point the editor uses (the first end-of-file mark
// among the last 128 bytes, else the end), in one write, synced; a write that fails is cut back,
// the overwritten end-of-file tail put back, so that the log holds whole records only. A
// missing log is created as the editor creates it (mode 0666 less the umask, its name synced
// into the folder). Then the message copy, named by the editor's name rules in the log's folder,
// written whole through a temporary name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "log/reader/log_file.h"
#include "record/message_form.h"

namespace novex {

class LockedLog {
  public:
    // Opens (creating) and locks the log. Throws LogError when it cannot.
    explicit LockedLog(const std::string& log_path);
    LockedLog(const LockedLog&) = delete;
    LockedLog& operator=(const LockedLog&) = delete;

    int fd() const { return fd_.get(); }
    // Appends the record's bytes; returns the offset they start at. Throws LogError, the log as
    // it was, when the write or the sync fails.
    uint64_t append(std::string_view record);

  private:
    std::string path_;
    FileDescriptor fd_;
};

// Why the copy of a message with this number cannot be written beside the log (a device, a
// path, a name the editor would not write); empty when it can.
std::string copy_fault(const std::string& message_number);

// Writes the form's copy (the record as the copy holds it) beside the log at `log_path`, under
// the name that an existing file of that name in any letter case has, else in capitals. Throws
// LogError when it cannot.
void write_message_copy(const std::string& log_path, const MessageForm& form);

}  // namespace novex
