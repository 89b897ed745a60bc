// The lock every program of this system holds on a shared file (the log, the rescue file) while
// it finds the write position and writes a record: an exclusive open-file-description lock
// (fcntl F_OFD_SETLK) over the whole file, l_start 0 and l_len 0, so from offset 0 to any end.
//
// The rules, for the editor and for every tool that writes these files:
//  - Take the lock right after the open and hold it until the close; find the write position
//    (the file's size, an end-of-file mark) only while holding it, and never write without it.
//  - The lock belongs to the open file description, not to the process: two opens of the file
//    in one process exclude each other, a descriptor handed to a child keeps the lock alive,
//    and closing the last descriptor of the description releases it (also when the process
//    dies, so a killed writer never leaves the file locked).
//  - Other programs' locks are respected: a record lock (fcntl, POSIX or OFD) conflicts with
//    the lock itself, and a whole-file flock() held by another program is looked for in
//    /proc/locks. Nothing here ever takes a flock(), not even briefly to probe: a probe taken
//    and let go would make another writer's probe fail in that gap, and where NFS emulates
//    flock() with record locks, a flock() on the locked file would conflict with its own lock
//    (another description) or release it (the same one).
//  - One process never waits for itself: a second open of a file it holds locked is answered
//    at once (HeldHere), for the caller to refuse as a file already open.
//  - A writer that cannot get the lock waits for it, silently, up to a time it chooses (30 s for
//    the editor), and then gives up as DOS file sharing does ("Permission denied").
#pragma once

#include <cstdint>

namespace novex {

enum class LockState : uint8_t {
    Locked,    // the lock is held; release it with unlock_file() or by closing the file
    TimedOut,  // another holder kept it (or a flock() on the file) for the whole wait
    Failed,    // the lock cannot be taken at all; `error` says why (errno)
    GaveUp,    // the caller's give_up() said to stop waiting (an end of the program asked for)
    HeldHere,  // this process holds it already, through another open of the same file
};

struct LockResult {
    LockState state = LockState::Failed;
    int error = 0;  // errno when Failed, else 0
};

// Takes the exclusive lock on `fd` (open for writing), waiting up to `timeout_ms` for other
// holders to let go (0: try once). A signal does not end the wait by itself; `give_up`, when
// given, is asked between tries (every 20 ms at most) whether to stop waiting.
LockResult lock_file(int fd, int timeout_ms, bool (*give_up)() = nullptr);

// Releases the lock taken by lock_file on `fd`'s open file description. Safe without it. Call
// it before closing a locked descriptor, so that the process no longer counts it as held.
void unlock_file(int fd);

// Whether a holder other than `fd`'s own open file description has a lock on the file that
// conflicts with writing it: a record lock, or a flock() by another program. Takes nothing.
bool locked_by_another(int fd);

}  // namespace novex
