// The log novex-log reads: the file named with --log, else NOVEX.TXT in the current folder,
// found as the editor finds it (letter case ignored).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace novex {

// The path of the log; throws LogError when the default log is not there, unless `creating`
// (a command that creates a missing log as the editor does), which then has NOVEX.TXT here.
std::string find_log(const std::optional<std::string>& given, bool creating = false);

// An open descriptor, closed at the end of its scope.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_ = -1;
};

// Opens the log for reading; throws LogError naming the path and the system's reason.
FileDescriptor open_log_for_reading(const std::string& path);

// Opens `path` for writing, creating it (its folder synced, so that a new file lasts), and locks
// it, waiting as long as a writer of the log may. A file replaced, removed or renamed while its
// lock was waited for is opened again, so that the writing goes where its name is. `what` names
// the file in the errors ("the log"); throws LogError.
FileDescriptor open_locked_for_writing(const std::string& path, const std::string& what);

// Up to `length` bytes from `offset` (fewer at the end of the file); throws LogError when the
// file cannot be read.
std::string read_at(int fd, uint64_t offset, uint64_t length);

// Returns the UTC year and month of the log's last change, which the dates that give no year
// are counted back from (record/message_month.h). Throws LogError when the log cannot be
// looked at.
struct LogChange {
    int year = 0, month = 0;
};
LogChange log_last_change(const std::string& path);

// Reads the whole of a small file (a message copy); returns nullopt when it cannot be read.
std::optional<std::string> read_small_file(const std::string& path, size_t limit);

}  // namespace novex
