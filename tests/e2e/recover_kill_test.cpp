// novex-log recover killed with SIGKILL at each of its writes (each held up by strace's fault
// injection, so the kill lands while the write is done and nothing after it), then a message
// written by the real editor, then recover again: the log whole, every message in it once, the
// rescue file empty. And recover into a folder whose log is missing, which it creates.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/testing/scratch_dir.h"
#include "tests/e2e/reliability_rig.h"
#include "tests/harness/detached_run.h"
#include "tests/harness/pty_session.h"

namespace novex {
namespace {

namespace fs = std::filesystem;
using e2e::program_path;
using e2e::PtySession;
using namespace e2e::reliability;

struct Folder {
    testing::ScratchDir dir;
    std::string state = dir.file("state");
    std::string rescue = state + "/novex/rescued.txt";
    Folder() { fs::create_directories(state + "/novex"); }
    std::string log() const { return dir.read("NOVEX.TXT"); }
};

// novex-log in the folder with the folder's rescue file: its standard output and error, and
// its status.
std::string run_log(const Folder& f, const std::string& args, int* status = nullptr) {
    const std::string command = "cd '" + f.dir.path().string() + "' && XDG_STATE_HOME='" + f.state +
                                "' '" + program_path("novex-log") + "' " + args + " 2>&1";
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) out.append(chunk, n);
    const int s = ::pclose(p);
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

// The editor's mark before a rescued record that may stand in `log` from `offset`.
std::string mark_line(const std::string& log, uint64_t offset) {
    struct stat st {};
    if (::stat(log.c_str(), &st) != 0) return "?";
    return "NOVEX-MAYBE-IN-LOG " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) +
           " " + std::to_string(offset) + "\r\n";
}

// recover under strace, its `nth` pwrite held up for 30 s once done; killed with SIGKILL while
// it is held. False when the write is never reached.
bool recover_killed_at_write(const Folder& f, int nth) {
    const std::string trace = f.dir.file("trace");
    const pid_t strace = ::fork();
    if (strace == 0) {
        if (::chdir(f.dir.path().c_str()) != 0) ::_exit(126);
        ::setenv("XDG_STATE_HOME", f.state.c_str(), 1);
        const std::string inject =
            "inject=pwrite64:delay_exit=30000000:when=" + std::to_string(nth);
        const std::string log = program_path("novex-log");
        ::execlp("strace", "strace", "-o", trace.c_str(), "-e", "trace=pwrite64", "-e",
                 inject.c_str(), log.c_str(), "recover", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool held = false;
    for (int tries = 0; tries < 1000 && !held; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        held = testing::read_bytes(trace).find("(DELAYED)") != std::string::npos;
    }
    std::string children;
    std::ifstream(
        ("/proc/" + std::to_string(strace) + "/task/" + std::to_string(strace) + "/children")) >>
        children;
    if (held && !children.empty()) ::kill(std::stoi(children), SIGKILL);
    // strace itself would sit out the rest of the hold.
    ::kill(strace, SIGKILL);
    int status = 0;
    ::waitpid(strace, &status, 0);
    return held;
}

TEST(RecoverKilled, AtEveryWriteLeavesTheLogWholeAndTheNextRecoverFinishes) {
    // Of two lengths, so that no half of the two is a record boundary.
    const std::string one = record("1", true), a = record("A", true), b = record("BRAVO", true);
    const std::string typed = record_of(typed_until(Message{}, Stage::Writing));
    struct Case {
        int write;  // the journal's, the first record's, the second record's
        std::string log_after_kill;
        std::string log_at_end;
    };
    const Case cases[] = {
        {1, one, one + typed + a + b},
        {2, one + a, one + a + typed + b},
        {3, one + a + b, one + a + b + typed},
    };
    // Plain records, and the same among the editor's marks: a record found in the log where its
    // mark says (never written again, though it comes first), and one marked where the log was
    // cut back before it, its place now where recover appends.
    for (const bool marked : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE("killed at write " + std::to_string(c.write) + (marked ? ", marked" : ""));
            Folder f;
            f.dir.write("NOVEX.TXT", one);
            const std::string log = f.dir.file("NOVEX.TXT");
            testing::write_bytes(f.rescue, marked ? mark_line(log, 0) + one + a +
                                                        mark_line(log, one.size() + a.size()) + b
                                                  : a + b);
            ASSERT_TRUE(recover_killed_at_write(f, c.write));
            EXPECT_EQ(f.log(), c.log_after_kill);

            // The editor appends its message where it finds the log's end.
            e2e::PtyOptions o;
            o.cwd = f.dir.path().string();
            o.env = {"XDG_STATE_HOME=" + f.state};
            o.unset_env = {"COMSPEC"};
            PtySession editor(o);
            ASSERT_TRUE(type_until(editor, Message{}, Stage::Writing));
            ASSERT_EQ(files_written_then_exit(editor), 0);

            int status = -1;
            run_log(f, "recover", &status);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(f.log(), c.log_at_end);
            EXPECT_EQ(testing::read_bytes(f.rescue), "");
            EXPECT_EQ(
                run_log(f, "verify", &status),
                "the log is whole: 4 records, " + std::to_string(c.log_at_end.size()) + " bytes\n");
            EXPECT_EQ(status, 0);
        }
}

// A folder without a log: recover creates it as the editor would, the rescued messages in it.
TEST(RecoverKilled, IntoAFolderWithoutALogCreatesIt) {
    Folder f;
    const std::string a = record("A", true), b = record("BRAVO", true);
    testing::write_bytes(f.rescue, a + b);
    int status = -1;
    EXPECT_EQ(run_log(f, "recover", &status),
              "2 messages appended to " + f.dir.file("NOVEX.TXT") + "; the rescue file is empty\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(f.log(), a + b);
    struct stat st {};
    ASSERT_EQ(::stat(f.dir.file("NOVEX.TXT").c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

}  // namespace
}  // namespace novex
