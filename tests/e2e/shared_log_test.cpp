// Nothing lost through the real program: several editors on one log, a typed end-of-file mark, a
// deep working folder.
//
// Two and eight editors in one folder send the signature's Enter together, message after
// message, one of them slowed between finding the log's end and writing it (strace delays its
// reads and syncs), or all eight on storage whose every sync takes 3 s: the log must hold every
// record whole, each exactly once, in some order, and every copy its own record; no editor gives
// up waiting for the others. Code 26 typed into the signature is refused with the bell, and the
// next record follows the first whole. A working folder of 200 characters takes the worked
// example like any other. The DOS shell's COPY, DEL and REN leave the log alone while an editor
// (its sync slowed) writes into it, and an editor that waited for the log while it was renamed
// writes into the log by its name, not into the file renamed. Ctrl-C while the editor waits
// for a stopped writer's lock is a break.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/file_lock.h"
#include "platform/testing/scratch_dir.h"
#include "tests/e2e/reliability_rig.h"

namespace novex {
namespace {

using namespace e2e::reliability;
using e2e::PtyOptions;
using e2e::PtySession;
using testing::ScratchDir;

const std::string earlier_log = "EARLIER RECORD\r\n";

// Whether `log` is `head` followed by every one of `records` exactly once, in any order.
::testing::AssertionResult holds_each_once(const std::string& log, const std::string& head,
                                           std::vector<std::string> records) {
    if (log.compare(0, head.size(), head) != 0)
        return ::testing::AssertionFailure() << "the log's earlier content changed";
    size_t at = head.size();
    while (!records.empty()) {
        bool found = false;
        for (size_t i = 0; i < records.size() && !found; ++i) {
            if (log.compare(at, records[i].size(), records[i]) != 0) continue;
            at += records[i].size();
            records.erase(records.begin() + static_cast<long>(i));
            found = true;
        }
        if (!found)
            return ::testing::AssertionFailure()
                   << records.size() << " records missing; at byte " << at << " the log holds:\n"
                   << log.substr(at, 400);
    }
    if (at != log.size())
        return ::testing::AssertionFailure() << log.size() - at << " bytes after the records";
    return ::testing::AssertionSuccess();
}

struct SharedCase {
    const char* name;
    int editors;
    int messages;  // each
    int slowed;    // the first editors under strace
    // What strace does to them: by default a fifth of a second after finding the end (the read
    // of its tail) and before the sync, where without the lock any other editor would write.
    const char* inject = "inject=pread64,fsync:delay_enter=200000";
    int wait_seconds = 60;  // for "Files written!" on every editor
};

void PrintTo(const SharedCase& c, std::ostream* os) {
    *os << c.name;
}

class SharedLog : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedLog, EveryRecordWholeExactlyOnceAndEveryCopyRight) {
    const SharedCase& c = GetParam();
    if (c.slowed > 0 && ::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
    ScratchDir dir;
    dir.write("NOVEX.TXT", earlier_log);
    std::vector<std::unique_ptr<PtySession>> editors;
    for (int e = 0; e < c.editors; ++e) {
        PtyOptions o;
        o.cwd = dir.path();
        o.unset_env = {"COMSPEC"};
        if (e < c.slowed) {
            o.binary = "/usr/bin/strace";
            o.args = {"-f", "-o", "/dev/null", "-e", c.inject, e2e::novex_binary()};
        }
        editors.push_back(std::make_unique<PtySession>(o));
    }
    std::vector<std::string> records;
    for (int m = 0; m < c.messages; ++m) {
        for (int e = 0; e < c.editors; ++e) {
            Message message;
            message.header[6] = "e" + std::to_string(e) + "m" + std::to_string(m);
            ASSERT_TRUE(type_until(*editors[e], message, Stage::Writing, false))
                << "editor " << e << ", message " << m;
            records.push_back(record(upper(message.header[6]), true));
        }
        // Every editor waits at its signature: Enter on all of them at once.
        for (int e = 0; e < c.editors; ++e) {
            ASSERT_TRUE(shows_text(*editors[e], "TYPE YOUR SIGNATURE: sample club"));
        }
        for (auto& editor : editors) editor->send("\r");
        for (int e = 0; e < c.editors; ++e) {
            ASSERT_TRUE(shows_text(*editors[e], "Files written!", c.wait_seconds))
                << "editor " << e;
            editors[e]->send("\r");
        }
    }
    for (auto& editor : editors) {
        ASSERT_TRUE(editor->wait_for(21, 1, "ENTER YOUR COMMAND: ", 30));
        editor->send("x\r");
    }
    for (auto& editor : editors) {
        EXPECT_EQ(editor->wait_exit(30), 0);
        EXPECT_EQ(editor->rescued(), "") << "nothing to rescue";
    }
    EXPECT_TRUE(holds_each_once(dir.read("NOVEX.TXT"), earlier_log, records));
    for (int e = 0; e < c.editors; ++e) {
        for (int m = 0; m < c.messages; ++m) {
            const std::string number = "E" + std::to_string(e) + "M" + std::to_string(m);
            EXPECT_EQ(dir.read(number), record(number, false)) << number;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OneFolder, SharedLog,
                         ::testing::Values(SharedCase{"TwoEditors", 2, 4, 0},
                                           SharedCase{"TwoEditorsOneSlowed", 2, 4, 1},
                                           SharedCase{"EightEditorsOneSlowed", 8, 2, 1},
                                           // Slow storage: every sync of every editor takes 3 s,
                                           // so the last in the queue waits far longer than the
                                           // 30 s allowed for another program; editors wait
                                           // their turn all the same.
                                           SharedCase{"EightEditorsOnSlowStorage", 8, 1, 8,
                                                      "inject=fsync:delay_enter=3000000", 400}),
                         [](const auto& info) { return std::string(info.param.name); });

// novex-command /C `line` in `folder`: what it wrote (both streams) and its status.
std::pair<std::string, int> dos_command(const std::string& folder, const std::string& line) {
    ScratchDir io;
    const std::string out = (io / "out").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(99);
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        const std::string shell = e2e::build_dir() + "/novex-command";
        ::execl(shell.c_str(), shell.c_str(), "/C", line.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {testing::read_bytes(out), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Waits until a writer holds the lock on the file at `path` (0 seconds: whether one holds it).
bool locked_by_a_writer(const std::string& path, double seconds = 30) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool locked = locked_by_another(fd);
    for (int k = 0; k < seconds * 100 && !locked; ++k) {
        ::usleep(10000);
        locked = locked_by_another(fd);
    }
    ::close(fd);
    return locked;
}

// While the editor holds the log for its record (its sync slowed by strace: the first sync is
// the new copy's folder, the second the log's), COPY onto the log,
// DEL and REN of it are refused as under DOS file sharing; the record is in the log.
TEST(ShellDuringAWrite, CopyDelAndRenLeaveTheLogAlone) {
    if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
    ScratchDir dir;
    dir.write("NOVEX.TXT", earlier_log);
    dir.write("X", "REPLACEMENT\r\n");
    PtyOptions o;
    o.cwd = dir.path();
    o.unset_env = {"COMSPEC"};
    o.binary = "/usr/bin/strace";
    o.args = {"-f",
              "-o",
              "/dev/null",
              "-e",
              "inject=fsync:delay_enter=5000000:when=2",
              e2e::novex_binary()};
    PtySession s(o);
    ASSERT_TRUE(type_until(s, Message{}, Stage::Writing));
    const std::string log = (dir / "NOVEX.TXT").string();
    ASSERT_TRUE(locked_by_a_writer(log));
    for (const char* line : {"COPY X NOVEX.TXT", "DEL NOVEX.TXT", "REN NOVEX.TXT Y.TXT"}) {
        const auto [said, status] = dos_command(dir.path().string(), line);
        EXPECT_NE(said.find("Access denied\r\n"), std::string::npos) << line << ": " << said;
        EXPECT_EQ(status, 1) << line;
    }
    // The commands ran while the editor held the log: it holds it still.
    ASSERT_TRUE(locked_by_a_writer(log, 0));
    EXPECT_EQ(files_written_then_exit(s), 0);
    EXPECT_EQ(dir.read("NOVEX.TXT"), earlier_log + record("42", true));
    EXPECT_EQ(dir.read("X"), "REPLACEMENT\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "Y.TXT"));
}

// The log renamed away while the editor waits for its lock (held here as a writer would): the
// record goes into a new log by the name, the renamed file keeps what it held.
TEST(ShellDuringAWrite, AnEditorWaitingWhileTheLogIsRenamedWritesByTheName) {
    ScratchDir dir;
    dir.write("NOVEX.TXT", earlier_log);
    const std::string log = (dir / "NOVEX.TXT").string();
    const int held = ::open(log.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(lock_file(held, 0).state, LockState::Locked);
    PtySession s(noting_modes(dir.path()));
    ASSERT_TRUE(type_until(s, Message{}, Stage::Writing));
    const pid_t novex = program_pid(s.pid());
    ASSERT_GT(novex, 0);
    // Open and waiting for the lock.
    ASSERT_TRUE(holds_open(novex, {log}));
    ASSERT_EQ(::rename(log.c_str(), (dir / "OLD.TXT").c_str()), 0);
    unlock_file(held);
    ::close(held);
    EXPECT_EQ(files_written_then_exit(s), 0);
    EXPECT_EQ(dir.read("NOVEX.TXT"), record("42", true));
    EXPECT_EQ(dir.read("OLD.TXT"), earlier_log);
}

// A writer that holds the log and is stopped (Ctrl-Z on a recover, here a test's holder): the
// editor waits for it at "End of Message", and Ctrl-C there is a break as at any prompt: the
// message in the rescue file with the usual report, nothing of it in the log.
TEST(LockWait, CtrlCWhileAStoppedWriterHoldsTheLogIsABreak) {
    ScratchDir dir;
    dir.write("NOVEX.TXT", earlier_log);
    const std::string log = (dir / "NOVEX.TXT").string();
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(log.c_str(), O_RDWR | O_CLOEXEC);
        if (lock_file(fd, 0).state != LockState::Locked) ::_exit(1);
        ::raise(SIGSTOP);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, WUNTRACED), holder);
    ASSERT_TRUE(WIFSTOPPED(status));
    PtySession s(noting_modes(dir.path()));
    Message m;
    ASSERT_TRUE(type_until(s, m, Stage::Writing));
    const pid_t novex = program_pid(s.pid());
    ASSERT_GT(novex, 0);
    ASSERT_TRUE(holds_open(novex, {log}));  // and waits for the lock
    s.send("\x03");
    EXPECT_TRUE(shows_text(s, "*Break*"));
    EXPECT_TRUE(shows_text(s, "Message kept in " + s.state_home() + "/novex/rescued.txt"));
    keys_until_exit(s);
    EXPECT_EQ(s.wait_exit(20), 0);
    EXPECT_EQ(s.rescued(), rescued_at(m, Stage::Writing));
    EXPECT_EQ(dir.read("NOVEX.TXT"), earlier_log);
    EXPECT_FALSE(row_holds(s.screen(), "Files written!"));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

// Ctrl-Z and a typed "→" (UTF-8, code 26 in the code page) in the signature: the bell, nothing
// entered; both records whole one after the other, and TYPE (the P command's printer) would
// read both, since no end-of-file mark stands between them.
TEST(EndOfFileMark, TypedCode26IsRefusedWithTheBellAndBothRecordsStayWhole) {
    ScratchDir dir;
    dir.write("NOVEX.TXT", earlier_log);
    PtyOptions o;
    o.cwd = dir.path();
    o.unset_env = {"COMSPEC"};
    PtySession s(o);
    std::vector<std::string> records;
    for (const std::string number : {"1", "2"}) {
        Message m;
        m.header[6] = number;
        m.signature = number == "1" ? "ab\x1a"
                                      "cd"
                                    : "ab\xe2\x86\x92"
                                      "cd";
        const int bells = s.bells();
        ASSERT_TRUE(type_until(s, m, Stage::Writing));
        ASSERT_TRUE(shows_text(s, "Files written!", 30));
        EXPECT_EQ(s.bells(), bells + 1);
        s.send("\r");
        // record() signs with SAMPLE CLUB; these messages were signed ABCD.
        const auto signed_abcd = [](std::string r) {
            return r.replace(r.rfind("SAMPLE CLUB"), 11, "ABCD");
        };
        records.push_back(signed_abcd(record(number, true)));
        EXPECT_EQ(dir.read(number), signed_abcd(record(number, false)));
    }
    ASSERT_TRUE(s.wait_for(21, 1, "ENTER YOUR COMMAND: ", 30));
    s.send("x\r");
    EXPECT_EQ(s.wait_exit(30), 0);
    const std::string log = dir.read("NOVEX.TXT");
    EXPECT_EQ(log, earlier_log + records[0] + records[1]);
    EXPECT_EQ(log.find('\x1a'), std::string::npos);
}

// A working folder far beyond DOS's 129-character paths: the names typed are what count.
TEST(DeepFolder, AWorkingFolderOf200CharactersTakesTheWorkedExample) {
    ScratchDir top;
    std::string deep = top.path();
    while (deep.size() + 41 < 200) deep += "/" + std::string(40, 'd');
    deep += "/" + std::string(200 - deep.size() - 1, 'd');
    std::filesystem::create_directories(deep);
    ASSERT_EQ(deep.size(), 200u);
    PtyOptions o;
    o.cwd = deep;
    o.unset_env = {"COMSPEC"};
    PtySession s(o);
    ASSERT_TRUE(type_until(s, Message{}, Stage::Writing));
    EXPECT_EQ(files_written_then_exit(s), 0);
    EXPECT_EQ(testing::read_bytes(deep + "/NOVEX.TXT"), record("42", true));
    EXPECT_EQ(testing::read_bytes(deep + "/42"), record("42", false));
}

}  // namespace
}  // namespace novex
