#include "platform/files/rescue_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files/file_lock.h"
#include "platform/files/file_sync.h"

namespace novex {

namespace {

std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return {};
}

// Creates the folders of `path` that are missing, mode 0700, each synced into its parent.
int create_folders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) == 0) {
            sync_parent_folder(folder);
        } else if (errno != EEXIST) {
            return errno;
        }
    }
    return 0;
}

int write_all_at(int fd, const std::string& bytes, off_t at) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// The append itself, on the open file: under the lock, at the end found under it.
int append_locked(int fd, const std::string& bytes, int lock_timeout_ms) {
    const LockResult lock = lock_file(fd, lock_timeout_ms);
    switch (lock.state) {
        case LockState::Locked:
            break;
        case LockState::Failed:
            return lock.error;
        case LockState::HeldHere:
            return EDEADLK;
        case LockState::TimedOut:
        case LockState::GaveUp:
            return ETIMEDOUT;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    int error = write_all_at(fd, bytes, st.st_size);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (error != 0) {
        // Whole or not at all: the part that reached the file goes again.
        if (::ftruncate(fd, st.st_size) == 0) ::fsync(fd);
    }
    return error;
}

}  // namespace

std::string rescue_file_path() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        return std::string(state) + "/novex/rescued.txt";
    const std::string home = home_folder();
    if (home.empty()) return {};
    return (home == "/" ? "" : home) + "/.local/state/novex/rescued.txt";
}

RescueResult append_to_rescue_file(const std::string& bytes, int lock_timeout_ms) {
    const std::string path = rescue_file_path();
    if (path.empty()) return {false, ENOENT, path};
    return append_to_rescue_file_at(path, bytes, lock_timeout_ms);
}

RescueResult append_to_rescue_file_at(const std::string& path, const std::string& bytes,
                                      int lock_timeout_ms) {
    RescueResult result;
    result.path = path;
    if (const int error = create_folders(path); error != 0) {
        result.error = error;
        return result;
    }
    bool created = false;
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        created = fd >= 0;
        // Another writer created it first: open theirs.
        if (fd < 0 && errno == EEXIST)
            fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    }
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    result.error = append_locked(fd, bytes, lock_timeout_ms);
    unlock_file(fd);
    if (::close(fd) != 0 && result.error == 0 && errno != EINTR) result.error = errno;
    if (created) sync_parent_folder(path);
    result.written = result.error == 0;
    return result;
}

}  // namespace novex
