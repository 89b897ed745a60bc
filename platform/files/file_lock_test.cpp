// The shared files' lock: another process's lock is waited for and the waiter gets it once it is
// let go; other programs' record locks and flock()s make it wait and then time out; looking for
// them takes nothing; one process never waits for itself.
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

TEST_F(FileLockTest, AnotherProcesssLockIsWaitedForUntilItLetsGo) {
    const int mine = open_file();
    OtherHolder other(path());
    EXPECT_TRUE(locked_by_another(mine));
    EXPECT_EQ(lock_file(mine, 50).state, LockState::TimedOut);
    other.release();
    EXPECT_FALSE(locked_by_another(mine));
    EXPECT_EQ(lock_file(mine, 0).state, LockState::Locked);
    EXPECT_FALSE(locked_by_another(mine));
}

TEST_F(FileLockTest, AWaiterGetsTheLockOnceItIsLetGo) {
    const int mine = open_file();
    OtherHolder other(path());
    std::thread releaser([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other.release();
    });
    // Far longer than the holder keeps it, so that a loaded machine cannot make this fail.
    const LockResult result = lock_file(mine, 60000);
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

TEST_F(FileLockTest, AnotherProgramsRecordLockIsWaitedForThenTimesOut) {
    const int other = open_file();
    struct flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    record.l_start = 10;
    record.l_len = 1;
    ASSERT_EQ(::fcntl(other, F_SETLK, &record), 0);  // a classic POSIX lock on one byte
    const int mine = open_file();
    EXPECT_TRUE(locked_by_another(mine));
    EXPECT_EQ(lock_file(mine, 50).state, LockState::TimedOut);
}

TEST_F(FileLockTest, AnotherProgramsFlockIsWaitedForAndTheRecordLockLetGoOnTimeOut) {
    const int other = open_file();
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const int mine = open_file();
    EXPECT_TRUE(locked_by_another(mine));
    EXPECT_EQ(lock_file(mine, 50).state, LockState::TimedOut);
    // The record lock held during the wait is let go with it.
    const int third = open_file();
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(third, F_OFD_GETLK, &probe), 0);
    EXPECT_EQ(probe.l_type, F_UNLCK);
    ::flock(other, LOCK_UN);
    EXPECT_FALSE(locked_by_another(mine));
    EXPECT_EQ(lock_file(mine, 0).state, LockState::Locked);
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
