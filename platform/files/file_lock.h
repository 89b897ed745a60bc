// The lock every program of this system holds on a shared file (the log, the rescue file) while
// it finds the write position and writes a record. It is made of three locks, all belonging to
// the open file description:
//  - the writers' mark: an exclusive open-file-description lock (fcntl F_OFD_SETLK) on one byte
//    at `lock_mark_offset`, far beyond any real size. Only this system's writers lock there,
//    and they take it first, so it is what they queue on; another writer that finds it taken
//    knows that a writer of this system is in the way (F_OFD_GETLK shows exactly that byte);
//  - a flock() of the whole file, so that a program that keeps the file by flock() is honoured
//    (and sees this system's writers as holders in turn);
//  - an exclusive open-file-description lock from offset 0 up to just below the mark, so that
//    another program's record lock (fcntl, POSIX or OFD) anywhere in the file is honoured.
// Nothing is read to find any of this: no /proc, no lock list.
//
// The rules, for the editor and for every tool that writes these files:
//  - Take the lock right after the open and hold it until the close; find the write position
//    (the file's size, an end-of-file mark) only while holding it, and never write without it.
//  - The lock belongs to the open file description, not to the process: two opens of the file
//    in one process exclude each other, a descriptor handed to a child keeps the lock alive,
//    and closing the last descriptor of the description releases it (also when the process
//    dies, so a killed writer never leaves the file locked).
//  - One process never waits for itself: a second open of a file it holds locked is answered
//    at once (HeldHere), for the caller to refuse as a file already open.
//  - A writer that cannot get the lock waits for it, silently. Behind another writer of this
//    system it waits its turn however long that takes (slow storage makes every turn long);
//    only while another program is in the way (its flock() or record lock, or a lock of its
//    own over the mark) does the time run, and after a time the writer chooses (30 s for the
//    editor) of that it gives up as DOS file sharing does ("Permission denied").
//  - Where flock() is emulated with record locks (NFS), the three become one lock of the
//    description: still exclusive, but a waiter then cannot tell a writer of this system from
//    another program and gives up after the time it chose.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace novex {

// The byte whose lock marks a writer of this system (2^62, past any file a file system holds).
constexpr off_t lock_mark_offset = off_t{1} << 62;

enum class LockState : uint8_t {
    Locked,    // the lock is held; release it with unlock_file() or by closing the file
    TimedOut,  // another program kept the file locked for the whole time allowed
    Failed,    // the lock cannot be taken at all; `error` says why (errno)
    GaveUp,    // the caller's give_up() said to stop waiting (an end of the program asked for)
    HeldHere,  // this process holds it already, through another open of the same file
};

struct LockResult {
    LockState state = LockState::Failed;
    int error = 0;  // errno when Failed, else 0
};

// Takes the lock on `fd` (open for writing). Another writer of this system holding it is waited
// for until it lets go; another program holding the file is waited for up to `timeout_ms` (0:
// not at all; a single try where nobody else holds it). A signal does not end the wait by
// itself; `give_up`, when given, is asked between tries (every 20 ms at most) whether to stop.
LockResult lock_file(int fd, int timeout_ms, bool (*give_up)() = nullptr);

// Releases the lock taken by lock_file on `fd`'s open file description. Safe without it. Call
// it before closing a locked descriptor, so that the process no longer counts it as held.
void unlock_file(int fd);

// Whether `path` still names the file open on `fd`. A file replaced, removed or renamed while
// its lock was waited for does not: its writer lets go and opens the path again.
bool still_named(int fd, const char* path);

// Whether this process holds the lock on the file `device`:`inode` through some descriptor.
// Async-signal-safe (a crash handler asks it).
bool held_locked_here(dev_t device, ino_t inode);

// Whether a holder other than `fd`'s own open file description has a record lock on the file
// that conflicts with writing it (a writer of this system holds one). Takes nothing, so it
// cannot see a flock(): only taking one can.
bool locked_by_another(int fd);

}  // namespace novex
