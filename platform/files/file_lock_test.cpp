// The shared files' lock: another writer's lock is waited for however long it is held and the
// waiter gets it once it is let go; other programs' record locks and flock()s make it wait its
// time and then time out, leaving nothing held; other programs find the file held by either kind
// of lock; looking takes nothing; one process never waits for itself.
#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/testing/scratch_dir.h"

namespace novex {
namespace {

// Another process holding the file's lock until released (or until it is destroyed).
class OtherHolder {
  public:
    explicit OtherHolder(const std::string& path) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(release[1]);  // else the end of the pipe never comes
            ::close(ready[0]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            const bool locked = fd >= 0 && lock_file(fd, 0).state == LockState::Locked;
            const char answer = locked ? 'L' : 'F';
            (void)!::write(ready[1], &answer, 1);
            char ignored;
            (void)!::read(release[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char answer = 0;
        if (::read(ready[0], &answer, 1) != 1 || answer != 'L') throw std::runtime_error("lock");
        ::close(ready[0]);
    }
    ~OtherHolder() { release(); }
    void release() {
        if (release_ < 0) return;
        ::close(release_);  // the end of the pipe lets it go
        release_ = -1;
        ::waitpid(pid_, nullptr, 0);
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
};

class FileLockTest : public ::testing::Test {
  protected:
    int open_file() {
        const int fd = ::open(path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        fds_.push_back(fd);
        return fd;
    }
    std::string path() const { return (dir_ / "LOG").string(); }
    ~FileLockTest() override {
        for (int fd : fds_) {
            unlock_file(fd);
            ::close(fd);
        }
    }

    testing::ScratchDir dir_;
    std::vector<int> fds_;
};

TEST_F(FileLockTest, AnotherWritersLockIsSeenAndTriedOnceFails) {
    const int mine = open_file();
    OtherHolder other(path());
    EXPECT_TRUE(locked_by_another(mine));
    EXPECT_EQ(lock_file(mine, 0).state, LockState::TimedOut);
    other.release();
    EXPECT_FALSE(locked_by_another(mine));
    EXPECT_EQ(lock_file(mine, 0).state, LockState::Locked);
    EXPECT_FALSE(locked_by_another(mine));
}

// Another writer of this system is waited for however long it takes: the time allowed is for
// other programs only (slow storage makes every writer's turn long).
TEST_F(FileLockTest, AnotherWriterIsWaitedForBeyondTheTimeAllowedForPrograms) {
    const int mine = open_file();
    OtherHolder other(path());
    std::thread releaser([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.release();
    });
    const LockResult result = lock_file(mine, 20);
    releaser.join();
    EXPECT_EQ(result.state, LockState::Locked);
}

TEST_F(FileLockTest, ALockHeldByThisProcessIsAnsweredAtOnceAndGoesWithUnlock) {
    const int first = open_file();
    const int second = open_file();
    ASSERT_EQ(lock_file(first, 0).state, LockState::Locked);
    EXPECT_EQ(lock_file(second, 60000).state, LockState::HeldHere);
    unlock_file(first);
    EXPECT_EQ(lock_file(second, 0).state, LockState::Locked);
}

TEST_F(FileLockTest, ADescriptorClosedWithoutUnlockingLeavesNoStaleHold) {
    const int first = ::open(path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(lock_file(first, 0).state, LockState::Locked);
    ::close(first);
    const int second = open_file();
    EXPECT_EQ(lock_file(second, 0).state, LockState::Locked);
}

TEST_F(FileLockTest, AGiveUpEndsTheWait) {
    const int mine = open_file();
    OtherHolder other(path());
    EXPECT_EQ(lock_file(mine, 60000, [] { return true; }).state, LockState::GaveUp);
}

// Another program's locks, each with what it takes; each makes the writer wait its time and
// give up, letting go of whatever it held meanwhile, and once it is gone the writer gets in.
struct ProgramLock {
    const char* what;
    bool (*take)(int fd);
    void (*let_go)(int fd);
};

struct flock posix_lock(short type, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return lock;
}

const ProgramLock program_locks[] = {
    {"a POSIX lock on one byte",
     [](int fd) {
         struct flock l = posix_lock(F_WRLCK, 10, 1);
         return ::fcntl(fd, F_SETLK, &l) == 0;
     },
     [](int fd) {
         struct flock l = posix_lock(F_UNLCK, 0, 0);
         ::fcntl(fd, F_SETLK, &l);
     }},
    // Over the writers' mark too: still another program, not a writer to wait for.
    {"a whole-file OFD lock",
     [](int fd) {
         struct flock l = posix_lock(F_WRLCK, 0, 0);
         return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
     },
     [](int fd) {
         struct flock l = posix_lock(F_UNLCK, 0, 0);
         ::fcntl(fd, F_OFD_SETLK, &l);
     }},
    {"a flock()", [](int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; },
     [](int fd) { ::flock(fd, LOCK_UN); }},
};

TEST_F(FileLockTest, AnotherProgramsLockIsWaitedForThenTimesOut) {
    for (const ProgramLock& p : program_locks) {
        SCOPED_TRACE(p.what);
        const int other = open_file();
        ASSERT_TRUE(p.take(other));
        const int mine = open_file();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(lock_file(mine, 100).state, LockState::TimedOut);
        // The time allowed, give or take the clock's millisecond (never cut short).
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(95));
        // Nothing of the writer's is left standing: only the program's lock.
        p.let_go(other);
        const int third = open_file();
        struct flock probe = posix_lock(F_WRLCK, 0, 0);
        ASSERT_EQ(::fcntl(third, F_OFD_GETLK, &probe), 0);
        EXPECT_EQ(probe.l_type, F_UNLCK);
        ASSERT_EQ(::flock(third, LOCK_EX | LOCK_NB), 0);
        ::flock(third, LOCK_UN);
        ASSERT_TRUE(p.take(other));
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            p.let_go(other);
        });
        EXPECT_EQ(lock_file(mine, 60000).state, LockState::Locked);
        releaser.join();
        unlock_file(mine);
    }
}

// Other programs see the writer as a holder by either kind of lock.
TEST_F(FileLockTest, AProgramFindsTheFileHeldByFlockAndByRecordLock) {
    const int mine = open_file();
    ASSERT_EQ(lock_file(mine, 0).state, LockState::Locked);
    const int other = open_file();
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    struct flock first_byte = posix_lock(F_WRLCK, 0, 1);
    EXPECT_NE(::fcntl(other, F_SETLK, &first_byte), 0);
    unlock_file(mine);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
}

TEST_F(FileLockTest, LookingForLocksNeverMakesAnotherLookerOrLockerFail) {
    // A program taking flock(LOCK_EX | LOCK_NB) while editors look: it always gets it, because
    // looking takes nothing.
    const int mine = open_file();
    const int other = open_file();
    for (int i = 0; i < 1000; ++i) {
        EXPECT_FALSE(locked_by_another(mine));
        ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::flock(other, LOCK_UN);
    }
}

TEST_F(FileLockTest, ADescriptorThatCannotBeLockedFails) {
    const int read_only = ::open((dir_ / "RO").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(read_only, 0);
    fds_.push_back(read_only);
    const LockResult result = lock_file(read_only, 0);
    EXPECT_EQ(result.state, LockState::Failed);
    EXPECT_EQ(result.error, EBADF);
}

}  // namespace
}  // namespace novex
