#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace novex {

namespace {

struct flock range_lock(short type, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    lock.l_pid = 0;  // required to be 0 for the OFD commands
    return lock;
}

// The writers' mark, and the file's contents up to a byte short of it (a gap, so that the kernel
// never joins the two into one lock that a waiter could not tell from another program's).
struct flock mark_lock(short type) {
    return range_lock(type, lock_mark_offset, 1);
}
struct flock contents_lock(short type) {
    return range_lock(type, 0, lock_mark_offset - 1);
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

bool busy(int error) {
    return error == EAGAIN || error == EACCES || error == EINTR;
}

// Who keeps the mark: a writer of this system locks exactly its one byte; anything wider over
// it is another program's lock.
bool mark_held_by_writer(int fd) {
    struct flock probe = mark_lock(F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
    // Let go in between: a writer all the same, most likely the one just leaving.
    if (probe.l_type == F_UNLCK) return true;
    return probe.l_start == lock_mark_offset && probe.l_len == 1;
}

// What of the three locks `fd` holds so far.
struct Held {
    bool mark = false, flocked = false, contents = false;
};

enum class Step : uint8_t { Done, WriterInTheWay, ProgramInTheWay, Failed };

// One try at whatever is still missing, in the fixed order mark, flock, contents.
Step try_lock(int fd, Held& held, int& error) {
    if (!held.mark) {
        struct flock lock = mark_lock(F_WRLCK);
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            if (!busy(errno)) {
                error = errno;
                return Step::Failed;
            }
            return mark_held_by_writer(fd) ? Step::WriterInTheWay : Step::ProgramInTheWay;
        }
        held.mark = true;
    }
    if (!held.flocked) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK || errno == EINTR) return Step::ProgramInTheWay;
            // A file system without flock(): nobody can hold one there to be honoured.
        }
        held.flocked = true;
    }
    if (!held.contents) {
        struct flock lock = contents_lock(F_WRLCK);
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            if (!busy(errno)) {
                error = errno;
                return Step::Failed;
            }
            return Step::ProgramInTheWay;
        }
        held.contents = true;
    }
    return Step::Done;
}

// Lets go of everything held, the mark last, so that the next writer, once it has the mark,
// finds the rest free.
void release(int fd, const Held& held) {
    if (held.contents) {
        struct flock unlock = contents_lock(F_UNLCK);
        ::fcntl(fd, F_OFD_SETLK, &unlock);
    }
    if (held.flocked) ::flock(fd, LOCK_UN);
    if (held.mark) {
        struct flock unlock = mark_lock(F_UNLCK);
        ::fcntl(fd, F_OFD_SETLK, &unlock);
    }
}

// The files this process holds locked, by device and inode.
std::mutex held_files_mutex;
std::set<std::pair<dev_t, ino_t>> held_files;
// The same, for a crash handler, which can take no mutex: changed only under the mutex, a slot
// free while its inode is 0.
constexpr int held_slots = 32;
std::atomic<unsigned long long> held_devices[held_slots];
std::atomic<unsigned long long> held_inodes[held_slots];

void note_held(const std::pair<dev_t, ino_t>& file) {
    held_files.insert(file);
    for (int k = 0; k < held_slots; ++k) {
        if (held_inodes[k].load() != 0) continue;
        held_devices[k] = file.first;
        held_inodes[k] = file.second;
        return;
    }
}

void drop_held(const std::pair<dev_t, ino_t>& file) {
    held_files.erase(file);
    for (int k = 0; k < held_slots; ++k) {
        if (held_inodes[k].load() == file.second && held_devices[k].load() == file.first)
            held_inodes[k] = 0;
    }
}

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
            struct flock probe = mark_lock(F_WRLCK);
            if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK) {
                drop_held(*file);
            } else {
                return {LockState::HeldHere, 0};
            }
        }
    }
    Held held;
    // When another program was first seen in the way since a writer of this system last was;
    // -1 while none is.
    long long program_since = -1;
    int pause = 1;
    for (;;) {
        int error = 0;
        const Step step = try_lock(fd, held, error);
        if (step == Step::Done) {
            const std::lock_guard<std::mutex> guard(held_files_mutex);
            note_held(*file);
            return {LockState::Locked, 0};
        }
        if (step == Step::Failed) {
            release(fd, held);
            return {LockState::Failed, error};
        }
        const long long now = now_ms();
        if (step == Step::WriterInTheWay) {
            program_since = -1;
        } else if (program_since < 0) {
            program_since = now;
        }
        const bool out_of_time =
            timeout_ms <= 0 || (program_since >= 0 && now - program_since >= timeout_ms);
        const bool stop = give_up != nullptr && give_up();
        if (out_of_time || stop) {
            release(fd, held);
            return {stop ? LockState::GaveUp : LockState::TimedOut, 0};
        }
        int wait = pause;
        if (program_since >= 0) {
            const long long left = program_since + timeout_ms - now;
            if (left < wait) wait = static_cast<int>(left);
        }
        sleep_ms(wait);
        if (pause < 20) pause *= 2;
    }
}

void unlock_file(int fd) {
    release(fd, Held{true, true, true});
    if (const std::optional<std::pair<dev_t, ino_t>> file = file_of(fd)) {
        const std::lock_guard<std::mutex> guard(held_files_mutex);
        drop_held(*file);
    }
}

bool still_named(int fd, const char* path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path, &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool held_locked_here(dev_t device, ino_t inode) {
    for (int k = 0; k < held_slots; ++k) {
        if (held_inodes[k].load() == inode && inode != 0 && held_devices[k].load() == device)
            return true;
    }
    return false;
}

bool locked_by_another(int fd) {
    for (struct flock probe : {contents_lock(F_WRLCK), mark_lock(F_WRLCK)}) {
        if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
    }
    return false;
}

}  // namespace novex
