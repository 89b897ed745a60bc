// The rescue file: where it is, its folders and mode, appends whole or not at all, and the lock.
#include "platform/files/rescue_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/testing/scratch_dir.h"

namespace novex {
namespace {

using testing::read_bytes;
using testing::write_bytes;

// Sets an environment variable (or unsets it, nullopt) for the test's length.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(RescueFile, PathFollowsXdgStateHomeElseHome) {
    struct PathCase {
        std::optional<std::string> state_home, home;
        std::string path;
    };
    const PathCase cases[] = {
        {"/var/st", "/home/op", "/var/st/novex/rescued.txt"},
        {std::nullopt, "/home/op", "/home/op/.local/state/novex/rescued.txt"},
        {"", "/home/op", "/home/op/.local/state/novex/rescued.txt"},
        {"relative/st", "/home/op", "/home/op/.local/state/novex/rescued.txt"},
        {std::nullopt, "/", "/.local/state/novex/rescued.txt"},
    };
    for (const PathCase& c : cases) {
        ScopedEnv state("XDG_STATE_HOME", c.state_home);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(rescue_file_path(), c.path) << c.state_home.value_or("(unset)");
    }
}

TEST(RescueFile, AppendsCreateFoldersAndFilePrivatelyAndAddAtTheEnd) {
    testing::ScratchDir dir;
    ScopedEnv state("XDG_STATE_HOME", (dir / "state").string());
    const RescueResult first = append_to_rescue_file("ONE\r\n");
    ASSERT_TRUE(first.written) << first.error;
    EXPECT_EQ(first.path, (dir / "state/novex/rescued.txt").string());
    const RescueResult second = append_to_rescue_file("TWO\r\n");
    ASSERT_TRUE(second.written) << second.error;
    EXPECT_EQ(read_bytes(first.path), "ONE\r\nTWO\r\n");

    struct stat st {};
    ASSERT_EQ(::stat(first.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir / "state/novex").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((dir / "state").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(RescueFile, WaitsForTheLockAndGivesUpWithoutWriting) {
    testing::ScratchDir dir;
    const std::string path = (dir / "novex/rescued.txt").string();
    ASSERT_TRUE(append_to_rescue_file_at(path, "OLD").written);
    // A classic record lock: it conflicts with the rescue file's lock even within one process.
    const int holder = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    struct flock record {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(holder, F_SETLK, &record), 0);
    const RescueResult refused = append_to_rescue_file_at(path, "NEW", 50);
    EXPECT_FALSE(refused.written);
    EXPECT_EQ(refused.error, ETIMEDOUT);
    EXPECT_EQ(read_bytes(path), "OLD");
    ::close(holder);
    EXPECT_TRUE(append_to_rescue_file_at(path, "NEW", 50).written);
    EXPECT_EQ(read_bytes(path), "OLDNEW");
}

TEST(RescueFile, AnAppendThatDoesNotFitLeavesNothing) {
    testing::ScratchDir dir;
    if (const std::string why = dir.mount_tmpfs("small", 64 * 1024); !why.empty())
        GTEST_SKIP() << "no tmpfs: " << why;
    const std::string path = (dir / "small/novex/rescued.txt").string();
    ASSERT_TRUE(append_to_rescue_file_at(path, "KEPT").written);
    const RescueResult full = append_to_rescue_file_at(path, std::string(200 * 1024, 'x'));
    EXPECT_FALSE(full.written);
    EXPECT_EQ(full.error, ENOSPC);
    EXPECT_EQ(read_bytes(path), "KEPT");
}

TEST(RescueFile, AFolderThatCannotBeMadeIsReported) {
    testing::ScratchDir dir;
    write_bytes(dir / "plain", "not a folder");
    const RescueResult result = append_to_rescue_file_at((dir / "plain/novex/r.txt").string(), "X");
    EXPECT_FALSE(result.written);
    EXPECT_EQ(result.error, ENOTDIR);
}

TEST(RescueFile, SomethingOtherThanAFileIsRefused) {
    testing::ScratchDir dir;
    const std::string path = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const RescueResult result = append_to_rescue_file_at(path, "X", 50);
    EXPECT_FALSE(result.written);
}

TEST(RescueFile, AMarkSaysWhereARecordMayStandAndIsCheckedAgainstTheLog) {
    testing::ScratchDir dir;
    write_bytes(dir / "NOVEX.TXT", "EARLIER\r\nRECORD\r\n");
    const int log = ::open((dir / "NOVEX.TXT").c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ASSERT_EQ(::fstat(log, &st), 0);
    const std::string identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);

    const std::string line = rescue_mark_line(identity, 9);
    EXPECT_EQ(line, "NOVEX-MAYBE-IN-LOG " + identity + " 9\r\n");
    const std::optional<RescueMark> mark = parse_rescue_mark(line);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->log_identity, identity);
    EXPECT_EQ(mark->offset, 9u);
    EXPECT_TRUE(marked_record_in_log(*mark, log, "RECORD\r\n"));
    EXPECT_FALSE(marked_record_in_log(*mark, log, "RECORD\r\nMORE"));  // past the end
    EXPECT_FALSE(marked_record_in_log(*mark, log, "RECORX\r\n"));
    EXPECT_FALSE(marked_record_in_log({"1:2", 9}, log, "RECORD\r\n"));  // another file
    ::close(log);

    for (const char* bad : {"NOVEX-MAYBE-IN-LOG 1:2 9", "NOVEX-MAYBE-IN-LOG 1:2\r\n",
                            "NOVEX-MAYBE-IN-LOG 1:2 x9\r\n", "NOVEX-MAYBE-IN-LOG a:2 9\r\n",
                            "NOVEX-MAYBE-IN-LOG 1:2 99999999999999999999\r\n", "=====\r\n"})
        EXPECT_FALSE(parse_rescue_mark(bad)) << bad;
}

}  // namespace
}  // namespace novex
