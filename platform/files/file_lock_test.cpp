// The shared files' lock: two opens exclude each other, a waiter gets the lock once it is let
// go, other programs' record locks and flock()s make it wait and then time out, and looking for
// them takes nothing.
#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>

#include "platform/testing/scratch_dir.h"

namespace novex {
namespace {

class FileLockTest : public ::testing::Test {
  protected:
    int open_file() {
        const int fd = ::open((dir_ / "LOG").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        fds_.push_back(fd);
        return fd;
    }
    ~FileLockTest() override {
        for (int fd : fds_) ::close(fd);
    }

    testing::ScratchDir dir_;
    std::vector<int> fds_;
};

TEST_F(FileLockTest, TwoOpensExcludeEachOtherUntilTheFirstLetsGo) {
    const int first = open_file();
    const int second = open_file();
    ASSERT_EQ(lock_file(first, 0).state, LockState::Locked);
    EXPECT_TRUE(locked_by_another(second));
    EXPECT_FALSE(locked_by_another(first));
    EXPECT_EQ(lock_file(second, 50).state, LockState::TimedOut);
    unlock_file(first);
    EXPECT_FALSE(locked_by_another(second));
    EXPECT_EQ(lock_file(second, 0).state, LockState::Locked);
}

TEST_F(FileLockTest, ClosingTheFileReleasesTheLock) {
    const int first = open_file();
    const int second = open_file();
    ASSERT_EQ(lock_file(first, 0).state, LockState::Locked);
    ::close(first);
    fds_.erase(fds_.begin());
    EXPECT_EQ(lock_file(second, 0).state, LockState::Locked);
}

TEST_F(FileLockTest, AWaiterGetsTheLockOnceItIsLetGo) {
    const int first = open_file();
    const int second = open_file();
    ASSERT_EQ(lock_file(first, 0).state, LockState::Locked);
    std::thread holder([first] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        unlock_file(first);
    });
    // Far longer than the holder keeps it, so that a loaded machine cannot make this fail.
    const LockResult result = lock_file(second, 60000);
    holder.join();
    EXPECT_EQ(result.state, LockState::Locked);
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
