// Editors, ends and recover at once on one log, round after round (bounded): in each round four
// real editors type a message each at the same time, and each meets its own end, chosen by its
// place: the message written, SIGTERM in the text, SIGSEGV in the addressee block, SIGKILL in
// the header; meanwhile novex-log recover runs again and again, putting rescued messages back
// into the log the editors write, and the DOS shell replaces the log with COPY and removes it with
// DEL, again and again (the test keeping what each took away under a name of its own, a hard
// link made just before). At the end a last recover, then verify, then a check of its own: the
// log and the files the shell took away are exactly the records expected, each whole and once,
// in whatever order, save those kept in a file of their own while recover held the rescue file;
// and nothing went into a file after the shell took it away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/commands/testing/run_novex_log.h"
#include "platform/testing/scratch_dir.h"
#include "tests/e2e/reliability_rig.h"

namespace novex {
namespace {

using namespace e2e::reliability;
using e2e::PtyOptions;
using e2e::PtySession;
using testing::read_bytes;
using testing::ScratchDir;
namespace fs = std::filesystem;

constexpr int rounds = 4;
constexpr int editors_per_round = 4;

enum class Fate { Written, Terminated, Crashed, Killed };

// What the log must end up holding of one editor's message ("" for nothing).
std::string run_editor(const fs::path& work, const std::string& state, const std::string& number,
                       Fate fate) {
    PtyOptions o;
    o.cwd = work.string();
    o.unset_env = {"COMSPEC"};
    o.env = {"XDG_STATE_HOME=" + state, "TMPDIR=" + state};
    PtySession s(o);
    Message m;
    m.header[6] = number;
    switch (fate) {
        case Fate::Written:
            EXPECT_TRUE(type_until(s, m, Stage::Writing)) << number;
            EXPECT_EQ(files_written_then_exit(s), 0) << number;
            return record(upper(number), true);
        case Fate::Terminated:
            EXPECT_TRUE(type_until(s, m, Stage::Text)) << number;
            s.signal(SIGTERM);
            EXPECT_EQ(s.wait_exit(30), 1) << number;
            return rescued_at(m, Stage::Text);
        case Fate::Crashed:
            EXPECT_TRUE(type_until(s, m, Stage::Addressee)) << number;
            s.signal(SIGSEGV);
            EXPECT_EQ(s.wait_exit(30), 128 + SIGSEGV) << number;
            return rescued_at(m, Stage::Addressee);
        case Fate::Killed:
            EXPECT_TRUE(type_until(s, m, Stage::Header)) << number;
            s.signal(SIGKILL);
            EXPECT_EQ(s.wait_exit(30), 128 + SIGKILL) << number;
            return {};
    }
    return {};
}

// Takes `wanted` records one by one off the front of `bytes`, in any order, each at most once;
// what is left over (or the offset where no record fits) is the failure.
::testing::AssertionResult exactly_these(const std::string& bytes,
                                         std::vector<std::string> wanted) {
    size_t at = 0;
    while (at < bytes.size()) {
        bool found = false;
        for (auto it = wanted.begin(); it != wanted.end(); ++it) {
            if (bytes.compare(at, it->size(), *it) == 0) {
                at += it->size();
                wanted.erase(it);
                found = true;
                break;
            }
        }
        if (!found)
            return ::testing::AssertionFailure()
                   << "no whole expected record at byte " << at << ":\n"
                   << bytes.substr(at, 200);
    }
    if (!wanted.empty())
        return ::testing::AssertionFailure() << wanted.size() << " records missing, the first:\n"
                                             << wanted.front();
    return ::testing::AssertionSuccess();
}

// novex-command /C `line` in `folder`, its output dropped; its status.
int dos_command(const fs::path& folder, const std::string& line) {
    const std::string shell = e2e::build_dir() + "/novex-command";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(99);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(shell.c_str(), shell.c_str(), "/C", line.c_str(), nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Stress, EditorsEndsRecoverAndTheShellLeaveEveryRecordWholeAndOnce) {
    // No core files from the crashes.
    const rlimit no_core{0, 0};
    rlimit before{};
    ::getrlimit(RLIMIT_CORE, &before);
    ::setrlimit(RLIMIT_CORE, &no_core);

    ScratchDir work;
    ScratchDir state_dir;
    const std::string state = state_dir.path().string();
    const std::string log = (work / "NOVEX.TXT").string();
    work.write("NOVEX.TXT", "");
    const std::vector<std::string> recover_args = {"--log", log, "recover"};
    const std::vector<std::string> env = {"LANG=C.UTF-8", "XDG_STATE_HOME=" + state};

    work.write("EMPTY", "");
    std::vector<std::string> expected;
    int recover_runs = 0;
    int shell_runs = 0, shell_refused = 0;
    std::vector<std::pair<std::string, std::string>> taken_away;  // name, bytes when taken
    for (int round = 0; round < rounds; ++round) {
        std::mutex lock;
        std::atomic<bool> typing{true};
        std::vector<std::thread> editors;
        for (int k = 0; k < editors_per_round; ++k) {
            editors.emplace_back([&, round, k] {
                const std::string number = "s" + std::to_string(round) + std::to_string(k);
                const Fate fate = static_cast<Fate>((round + k) % 4);
                const std::string kept = run_editor(work.path(), state, number, fate);
                const std::lock_guard<std::mutex> guard(lock);
                if (!kept.empty()) expected.push_back(kept);
            });
        }
        // recover again and again while the editors type, end and write.
        std::thread recovering([&] {
            while (typing) {
                ++recover_runs;
                const testing::LogRun run = testing::run_novex_log(recover_args, env);
                EXPECT_EQ(run.status, 0) << run.err;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        // COPY over the log and DEL of it, again and again; each file they take away is kept
        // as KEPTn.TXT (a hard link made first), and its bytes as they were once it was gone.
        std::thread shell([&] {
            while (typing) {
                const std::string kept = "KEPT" + std::to_string(taken_away.size()) + ".TXT";
                const std::string line =
                    taken_away.size() % 2 == 0 ? "COPY EMPTY NOVEX.TXT" : "DEL NOVEX.TXT";
                ++shell_runs;
                if (::link(log.c_str(), (work / kept).c_str()) != 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                if (dos_command(work.path(), line) == 0) {
                    taken_away.emplace_back(kept, read_bytes(work / kept));
                } else {
                    ++shell_refused;
                    ::unlink((work / kept).c_str());
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        });
        for (std::thread& t : editors) t.join();
        typing = false;
        recovering.join();
        shell.join();
    }
    const testing::LogRun last = testing::run_novex_log(recover_args, env);
    EXPECT_EQ(last.status, 0) << last.err;
    EXPECT_EQ(read_bytes(state + "/novex/rescued.txt"), "") << "all put back";

    const testing::LogRun verify = testing::run_novex_log({"--log", log, "verify"}, env);
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;

    // A message kept in a file of its own (the rescue file held by recover for too long) is
    // whole there and not in the log.
    std::string own;
    for (const fs::path& folder : {work.path(), state_dir.path()}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().starts_with("novex-rescued-"))
                own += read_bytes(entry.path());
        }
    }
    std::vector<std::string> in_log, in_own;
    for (const std::string& r : expected) {
        (own.find(r) != std::string::npos ? in_own : in_log).push_back(r);
    }
    std::string logs = read_bytes(log);
    for (const auto& [name, bytes] : taken_away) {
        EXPECT_EQ(read_bytes(work / name), bytes) << name << " was written after it was taken away";
        logs += bytes;
    }
    EXPECT_TRUE(exactly_these(logs, in_log));
    EXPECT_TRUE(exactly_these(own, in_own));
    EXPECT_EQ(expected.size(), static_cast<size_t>(rounds * editors_per_round * 3 / 4));
    RecordProperty("recover_runs", recover_runs);
    RecordProperty("shell_runs", shell_runs);
    RecordProperty("shell_refused", shell_refused);
    RecordProperty("logs_taken_away", static_cast<int>(taken_away.size()));
    RecordProperty("kept_in_files_of_their_own", static_cast<int>(in_own.size()));
    ::setrlimit(RLIMIT_CORE, &before);
}

}  // namespace
}  // namespace novex
