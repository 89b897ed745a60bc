// Finding and opening the log.
#include "log/reader/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "log/reader/log_error.h"
#include "platform/files/dos_file_system.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_sync.h"
#include "platform/files/log_file_rules.h"

namespace novex {

std::string find_log(const std::optional<std::string>& given, bool creating) {
    if (given) return *given;
    bool found = false;
    std::string path = resolve_dos_path("NOVEX.TXT", found);
    if (!found && !creating)
        throw LogError("there is no log NOVEX.TXT in this folder (--log names another)");
    return found ? path : (std::filesystem::current_path() / "NOVEX.TXT").string();
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor open_log_for_reading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw LogError("cannot open the log " + path + ": " + std::strerror(errno));
    return FileDescriptor(fd);
}

FileDescriptor open_locked_for_writing(const std::string& path, const std::string& what) {
    std::string named = what;
    named += ' ';
    named += path;
    const auto fail = [&named](const char* doing, int error, const char* after = "") {
        std::string message = doing;
        message += named;
        message += after;
        message += ": ";
        message += std::strerror(error);
        throw LogError(message);
    };
    for (;;) {
        struct stat st {};
        const bool existed = ::stat(path.c_str(), &st) == 0;
        FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
        if (fd.get() < 0) fail("cannot open ", errno);
        if (!existed) {
            if (const int error = sync_parent_folder(path)) fail("cannot make ", error, " last");
        }
        const LockResult lock = lock_file(fd.get(), lock_wait_ms);
        if (lock.state == LockState::TimedOut)
            throw LogError(named + " stays locked by another program; try again later");
        if (lock.state != LockState::Locked) fail("cannot lock ", lock.error ? lock.error : EBUSY);
        if (still_named(fd.get(), path.c_str())) return fd;
        unlock_file(fd.get());
    }
}

std::string read_at(int fd, uint64_t offset, uint64_t length) {
    std::string bytes(length, '\0');
    size_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw LogError(std::string("cannot read: ") + std::strerror(errno));
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

std::optional<std::string> read_small_file(const std::string& path, size_t limit) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
        if (bytes.size() > limit) break;
    }
    return bytes;
}

LogChange log_last_change(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw LogError("cannot look at the log " + path + ": " + std::strerror(errno));
    std::tm changed{};
    const std::time_t mtime = st.st_mtime;
    gmtime_r(&mtime, &changed);
    return {changed.tm_year + 1900, changed.tm_mon + 1};
}

}  // namespace novex
