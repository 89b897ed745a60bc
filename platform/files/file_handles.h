// Open files of the Linux file system behind the channels: a disk file, and a character device
// (a terminal, /dev/null, a FIFO, a serial port). Each owns its descriptor and closes it when
// destroyed, without cutting or syncing anything; close() is the orderly end.
#pragma once

#include <termios.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/machine.h"

namespace novex {

// What the channels were doing when errno was set: the same errno means different things on
// an open, a write to a disk and a write to a device.
enum class FileStep : uint8_t { OpenOutput, OpenAppend, DiskWrite, DeviceWrite };

// The error text for errno at that step.
ErrorCode error_from_errno(int error, FileStep step);

class DiskFile : public File {
  public:
    // `locked`: the descriptor holds the file's lock (file_lock.h), let go at the close.
    // `created_path`: the path this open created the file at ("" when it existed).
    explicit DiskFile(int fd, bool locked = false, std::string created_path = {})
        : fd_(fd), locked_(locked), created_path_(std::move(created_path)) {}
    ~DiskFile() override;
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    bool is_char_device() const override { return false; }
    ErrorCode set_raw() override { return ErrorCode::None; }
    ErrorCode size(uint64_t& out) override;
    ErrorCode read_at(uint64_t offset, size_t n, std::string& out) override;
    ErrorCode write(const std::string& bytes) override;
    ErrorCode seek(uint64_t offset) override;
    // Also puts the position back at the start.
    ErrorCode truncate_to_zero() override;
    ErrorCode truncate(uint64_t length) override;
    ErrorCode sync() override;
    // Syncs first, unless nothing changed since a sync that succeeded.
    ErrorCode close() override;
    std::string identity() const override;
    bool remove_if_created() override;

  private:
    int fd_;
    bool locked_;
    bool synced_ = false;  // nothing written or cut since the last sync that succeeded
    std::string created_path_;
};

// A character device or FIFO. Writes wait for the device at most `write_timeout_ms`, then fail
// with "Device timeout". set_raw() turns off the terminal's output processing, and close() gives
// the terminal back the modes it had at the open.
class DeviceFile : public File {
  public:
    static constexpr int write_timeout_ms = 30000;
    DeviceFile(int fd, bool console) : fd_(fd), console_(console) {}
    ~DeviceFile() override;
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    bool is_char_device() const override { return true; }
    bool is_console() const override { return console_; }
    ErrorCode set_raw() override;
    ErrorCode size(uint64_t& out) override;
    ErrorCode read_at(uint64_t offset, size_t n, std::string& out) override;
    ErrorCode write(const std::string& bytes) override;
    ErrorCode seek(uint64_t) override { return ErrorCode::None; }
    ErrorCode truncate_to_zero() override { return ErrorCode::None; }
    ErrorCode close() override;

    // Notes the terminal's modes so that close() puts them back (serial set-up uses it too).
    bool keep_modes();
    int fd() const { return fd_; }

  private:
    int fd_;
    bool console_;
    bool modes_kept_ = false;
    termios modes_{};
};

// Writes all of `bytes` to a device's descriptor, waiting with poll() while it is not ready. It
// gives up when the device takes nothing for `timeout_ms` (every byte it takes starts the wait
// anew) or when the program is asked to end. Returns errno: 0 when everything was written,
// ETIMEDOUT for a device that stalled, EINTR for an end asked for, ENOSPC for a write that took
// nothing.
int write_or_time_out(int fd, const std::string& bytes, int timeout_ms);

}  // namespace novex
