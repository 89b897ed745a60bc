#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace novex {

namespace {

struct flock whole_file(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;  // required to be 0 for the OFD commands
    return lock;
}

long long now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleep_ms(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Whether /proc/locks lists a flock() on the file (device and inode of `st`). The editor never
// takes one, so any found is another program's. Without /proc nothing is found.
bool flock_listed(const struct stat& st) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; blocked waiters ("1: -> FLOCK ...")
        // hold nothing.
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        fields >> number >> kind;
        if (kind != "FLOCK") continue;
        fields >> mode >> access >> pid >> where;
        unsigned major_number = 0, minor_number = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major_number, &minor_number, &inode) != 3)
            continue;
        if (makedev(major_number, minor_number) == st.st_dev && inode == st.st_ino) return true;
    }
    return false;
}

bool flock_by_another(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && flock_listed(st);
}

// The files this process holds locked, by device and inode.
std::mutex held_files_mutex;
std::set<std::pair<dev_t, ino_t>> held_files;

std::optional<std::pair<dev_t, ino_t>> file_of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}

}  // namespace

LockResult lock_file(int fd, int timeout_ms, bool (*give_up)()) {
    const std::optional<std::pair<dev_t, ino_t>> file = file_of(fd);
    if (!file) return {LockState::Failed, errno};
    {
        const std::lock_guard<std::mutex> guard(held_files_mutex);
        if (held_files.count(*file) != 0) {
            // Still held, unless its descriptor was closed without unlock_file: then no lock
            // stands on the file any more and the note is dropped.
            struct flock probe = whole_file(F_WRLCK);
            if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK) {
                held_files.erase(*file);
            } else {
                return {LockState::HeldHere, 0};
            }
        }
    }
    const long long deadline = now_ms() + (timeout_ms > 0 ? timeout_ms : 0);
    int pause = 1;
    bool held = false;
    for (;;) {
        if (!held) {
            struct flock lock = whole_file(F_WRLCK);
            if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
                held = true;
            } else if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
                return {LockState::Failed, errno};
            }
        }
        // Holding the record lock, only another program's flock() can still be in the way;
        // the lock is kept while waiting for it, so that no other writer slips in.
        if (held && !flock_by_another(fd)) {
            const std::lock_guard<std::mutex> guard(held_files_mutex);
            held_files.insert(*file);
            return {LockState::Locked, 0};
        }
        const long long left = deadline - now_ms();
        const bool stop = give_up != nullptr && give_up();
        if (left <= 0 || stop) {
            if (held) {
                struct flock unlock = whole_file(F_UNLCK);
                ::fcntl(fd, F_OFD_SETLK, &unlock);
            }
            return {stop ? LockState::GaveUp : LockState::TimedOut, 0};
        }
        sleep_ms(static_cast<int>(pause < left ? pause : left));
        if (pause < 20) pause *= 2;
    }
}

void unlock_file(int fd) {
    struct flock lock = whole_file(F_UNLCK);
    ::fcntl(fd, F_OFD_SETLK, &lock);
    if (const std::optional<std::pair<dev_t, ino_t>> file = file_of(fd)) {
        const std::lock_guard<std::mutex> guard(held_files_mutex);
        held_files.erase(*file);
    }
}

bool locked_by_another(int fd) {
    struct flock probe = whole_file(F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
    return flock_by_another(fd);
}

}  // namespace novex
