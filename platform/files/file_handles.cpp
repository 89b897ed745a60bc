#include "platform/files/file_handles.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/files/file_lock.h"
#include "platform/files/file_sync.h"
#include "platform/signals.h"

namespace novex {

namespace {

using E = ErrorCode;

// errno against the step it happened in: an Output open, an Append open, a write (cut, sync)
// of a disk file, a write to a device.
struct ErrnoRow {
    int error;
    ErrorCode open_output, open_append, disk_write, device_write;
};

constexpr ErrnoRow errno_rows[] = {
    {ENOENT, E::FileNotFound, E::FileNotFound, E::DeviceIoError, E::DeviceUnavailable},
    {ENOTDIR, E::PathNotFound, E::PathNotFound, E::DeviceIoError, E::DeviceIoError},
    {ELOOP, E::PathNotFound, E::PathNotFound, E::DeviceIoError, E::DeviceIoError},
    {ENAMETOOLONG, E::BadFileName, E::BadFileName, E::DeviceIoError, E::DeviceIoError},
    {EACCES, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError,
     E::PathFileAccessError},
    {EPERM, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError,
     E::PathFileAccessError},
    {EISDIR, E::PathFileAccessError, E::PathFileAccessError, E::PathFileAccessError,
     E::PathFileAccessError},
    // A write-protected disk.
    {EROFS, E::PermissionDenied, E::PermissionDenied, E::PermissionDenied, E::PermissionDenied},
    // Locked or in use by another program; on a device, not ready.
    {ETXTBSY, E::PermissionDenied, E::PermissionDenied, E::PermissionDenied, E::DeviceTimeout},
    {EBUSY, E::PermissionDenied, E::PermissionDenied, E::PermissionDenied, E::DeviceTimeout},
    {EAGAIN, E::PermissionDenied, E::PermissionDenied, E::PermissionDenied, E::DeviceTimeout},
    {ETIMEDOUT, E::DeviceTimeout, E::DeviceTimeout, E::DeviceIoError, E::DeviceTimeout},
    {EMFILE, E::TooManyFiles, E::TooManyFiles, E::DeviceIoError, E::DeviceIoError},
    {ENFILE, E::TooManyFiles, E::TooManyFiles, E::DeviceIoError, E::DeviceIoError},
    // No room: on an open the directory is full, on a write the disk.
    {ENOSPC, E::TooManyFiles, E::PathFileAccessError, E::DiskFull, E::DeviceIoError},
    {EDQUOT, E::TooManyFiles, E::PathFileAccessError, E::DiskFull, E::DeviceIoError},
    {EFBIG, E::DiskFull, E::DiskFull, E::DiskFull, E::DeviceIoError},
    {ENXIO, E::DeviceUnavailable, E::DeviceUnavailable, E::DeviceIoError, E::DeviceUnavailable},
    {ENODEV, E::DeviceUnavailable, E::DeviceUnavailable, E::DeviceIoError, E::DeviceUnavailable},
    {EPIPE, E::DeviceFault, E::DeviceFault, E::DeviceIoError, E::DeviceFault},
    {EIO, E::DeviceIoError, E::DeviceIoError, E::DeviceIoError, E::DeviceIoError},
    {ENOMEM, E::OutOfMemory, E::OutOfMemory, E::OutOfMemory, E::OutOfMemory},
};

// Anything else: an open refused, another disk or device error.
constexpr ErrnoRow other_errno{0, E::PathFileAccessError, E::PathFileAccessError, E::DeviceIoError,
                               E::DeviceIoError};

ErrorCode pick(const ErrnoRow& row, FileStep step) {
    switch (step) {
        case FileStep::OpenOutput:
            return row.open_output;
        case FileStep::OpenAppend:
            return row.open_append;
        case FileStep::DiskWrite:
            return row.disk_write;
        case FileStep::DeviceWrite:
            return row.device_write;
    }
    return row.disk_write;
}

ErrorCode disk_error(int error) {
    return error_from_errno(error, FileStep::DiskWrite);
}

void close_quietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

ErrorCode error_from_errno(int error, FileStep step) {
    if (error == EWOULDBLOCK) error = EAGAIN;
    for (const ErrnoRow& row : errno_rows) {
        if (row.error == error) return pick(row, step);
    }
    return pick(other_errno, step);
}

int write_or_time_out(int fd, const std::string& bytes, int timeout_ms) {
    using std::chrono::steady_clock;
    size_t done = 0;
    // The device may stall for timeout_ms at a time; every byte it takes starts that anew.
    auto stalled_until = steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            stalled_until = steady_clock::now() + std::chrono::milliseconds(timeout_ms);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A SIGTERM or SIGHUP ends the wait for a stuck device (a printer, a pipe nobody
            // reads): the program is to end in order now, not when the device times out. The
            // request is looked at every tenth of a second, whichever thread the signal hit.
            if (signals::termination_requested()) return EINTR;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                stalled_until - steady_clock::now());
            if (left.count() <= 0) return ETIMEDOUT;
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100))) < 0 &&
                errno != EINTR)
                return errno;
            continue;
        }
        // A write that stores nothing and reports nothing: no room left.
        return n == 0 ? ENOSPC : errno;
    }
    return 0;
}

// --- Disk files ---------------------------------------------------------------------------

DiskFile::~DiskFile() {
    if (fd_ >= 0 && locked_) unlock_file(fd_);
    close_quietly(fd_);
}

ErrorCode DiskFile::size(uint64_t& out) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return disk_error(errno);
    out = static_cast<uint64_t>(st.st_size);
    return E::None;
}

ErrorCode DiskFile::read_at(uint64_t offset, size_t n, std::string& out) {
    out.assign(n, '\0');
    size_t done = 0;
    while (done < n) {
        const ssize_t got =
            ::pread(fd_, out.data() + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return disk_error(errno);
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    out.resize(done);
    return E::None;
}

ErrorCode DiskFile::write(const std::string& bytes) {
    synced_ = false;
    const int error = write_or_time_out(fd_, bytes, DeviceFile::write_timeout_ms);
    return error == 0 ? E::None : disk_error(error);
}

ErrorCode DiskFile::seek(uint64_t offset) {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return disk_error(errno);
    return E::None;
}

ErrorCode DiskFile::truncate_to_zero() {
    synced_ = false;
    if (::ftruncate(fd_, 0) != 0) return disk_error(errno);
    return seek(0);
}

ErrorCode DiskFile::truncate(uint64_t length) {
    synced_ = false;
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return disk_error(errno);
    return E::None;
}

ErrorCode DiskFile::sync() {
    // File systems that cannot sync (EINVAL, EROFS on a file opened before a remount) lose
    // nothing by it; every other failure means the bytes may not be on the disk.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return disk_error(errno);
    synced_ = true;
    return E::None;
}

ErrorCode DiskFile::close() {
    // The channels sync a record before they close its file: a second sync would wait on the
    // disk again for nothing.
    ErrorCode result = synced_ ? E::None : sync();
    if (locked_) unlock_file(fd_);
    locked_ = false;
    if (::close(fd_) != 0 && errno != EINTR && result == E::None) result = disk_error(errno);
    fd_ = -1;
    return result;
}

bool DiskFile::remove_if_created() {
    if (created_path_.empty() || fd_ < 0) return false;
    struct stat opened {};
    struct stat named {};
    const bool same = ::fstat(fd_, &opened) == 0 && ::lstat(created_path_.c_str(), &named) == 0 &&
                      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    const bool removed = same && ::unlink(created_path_.c_str()) == 0;
    if (removed) sync_parent_folder(created_path_);
    created_path_.clear();
    return removed;
}

std::string DiskFile::identity() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// --- Character devices --------------------------------------------------------------------

DeviceFile::~DeviceFile() {
    if (fd_ >= 0 && modes_kept_) ::tcsetattr(fd_, TCSANOW, &modes_);
    close_quietly(fd_);
}

bool DeviceFile::keep_modes() {
    if (modes_kept_) return true;
    if (!::isatty(fd_) || ::tcgetattr(fd_, &modes_) != 0) return false;
    modes_kept_ = true;
    return true;
}

ErrorCode DeviceFile::set_raw() {
    if (!::isatty(fd_)) return E::None;  // /dev/null, a FIFO: nothing translates
    if (!keep_modes()) return E::DeviceIoError;
    termios raw = modes_;
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (::tcsetattr(fd_, TCSANOW, &raw) != 0) return E::DeviceIoError;
    return E::None;
}

ErrorCode DeviceFile::size(uint64_t& out) {
    out = 0;
    return E::None;
}

ErrorCode DeviceFile::read_at(uint64_t, size_t, std::string& out) {
    out.clear();
    return E::None;
}

ErrorCode DeviceFile::write(const std::string& bytes) {
    const int error = write_or_time_out(fd_, bytes, write_timeout_ms);
    return error == 0 ? E::None : error_from_errno(error, FileStep::DeviceWrite);
}

ErrorCode DeviceFile::close() {
    // What was written goes out before the terminal gets its modes back.
    if (modes_kept_) ::tcsetattr(fd_, TCSADRAIN, &modes_);
    modes_kept_ = false;
    close_quietly(fd_);
    return E::None;
}

}  // namespace novex
