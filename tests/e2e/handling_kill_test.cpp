// The handling record under faults forced on the real novex-log: killed with SIGKILL at each of
// its writes (strace's fault injection), and a short write followed by a full disk (the fault
// shim). Each time the file holds every earlier entry and the new one whole or not at all, read
// by a parser of this test's own, the log is untouched, and verify agrees.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/scratch_dir.h"
#include "tests/e2e/reliability_rig.h"
#include "tests/harness/detached_run.h"

namespace novex {
namespace {

using e2e::program_path;
using e2e::reliability::record;

struct ShellRun {
    std::string out;
    int status = -1;
    bool killed = false;
};

// A shell line run in `dir`; its output and error, its status, or whether SIGKILL ended it.
ShellRun run_in(const testing::ScratchDir& dir, const std::string& line) {
    const std::string command = "cd '" + dir.path().string() + "' && " + line + " 2>&1";
    ShellRun run;
    FILE* p = ::popen(command.c_str(), "r");
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) run.out.append(chunk, n);
    const int s = ::pclose(p);
    run.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    run.killed = run.out.find("+++ killed by SIGKILL") != std::string::npos;
    return run;
}

const std::string entry_args = "handled 1 --sent-to K1ABC --net CTN --at 2026-12-21T14:15Z";

// The lines of the file, each one of this test's whole entries; anything else fails.
std::vector<std::string> entries_of(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "a line cut short: " << bytes.substr(start);
        if (end == std::string::npos) break;
        const std::string l = bytes.substr(start, end - start);
        EXPECT_TRUE(l.starts_with("H1\tSENT\t0\t") &&
                    l.ends_with("\t2026-12-21T14:15Z\tK1ABC\tCTN\t"
                                "\t\t\t1"))
            << l;
        lines.push_back(l);
        start = end + 2;
    }
    return lines;
}

TEST(HandlingKilled, AtEveryWriteEachEntryIsWholeOrAbsent) {
    const std::string log = record("1", true);
    const std::string novex_log = "'" + program_path("novex-log") + "' ";
    bool finished = false;
    int kills = 0;
    for (int nth = 1; nth < 20 && !finished; ++nth) {
        SCOPED_TRACE("killed at write " + std::to_string(nth));
        testing::ScratchDir dir;
        dir.write("NOVEX.TXT", log);
        // One entry there before, so that the kill lands on a file that has something to lose.
        ASSERT_EQ(run_in(dir, novex_log + entry_args).status, 0);
        const std::string before = testing::read_bytes(dir / "NOVEX.HND");
        const ShellRun killed =
            run_in(dir, "strace -f -e trace=write -e inject=write:signal=KILL:when=" +
                            std::to_string(nth) + " " + novex_log + entry_args);
        finished = !killed.killed;
        kills += killed.killed ? 1 : 0;
        const std::string after = testing::read_bytes(dir / "NOVEX.HND");
        const size_t count = entries_of(after).size();
        EXPECT_TRUE(count == 1 || count == 2) << after;
        EXPECT_TRUE(after.starts_with(before));
        EXPECT_EQ(testing::read_bytes(dir / "NOVEX.TXT"), log);
        const ShellRun verify = run_in(dir, novex_log + "verify");
        EXPECT_EQ(verify.status, 0) << verify.out;
        EXPECT_EQ(verify.out, "the log is whole: 1 record, " + std::to_string(log.size()) +
                                  " bytes\nthe handling record " + dir.file("NOVEX.HND") +
                                  " is whole: " + std::to_string(count) +
                                  (count == 1 ? " entry" : " entries") +
                                  ", each tied to a record of the log\n");
        // The next writer goes on from there.
        ASSERT_EQ(run_in(dir, novex_log + entry_args).status, 0);
        EXPECT_EQ(entries_of(testing::read_bytes(dir / "NOVEX.HND")).size(), count + 1);
    }
    EXPECT_TRUE(finished) << "handled was killed at every write tried";
    // The entry's write and the line saying so.
    EXPECT_GE(kills, 2);
}

TEST(HandlingKilled, AShortWriteThenAFullDiskLeavesTheFileAsItWas) {
    testing::ScratchDir dir;
    dir.write("NOVEX.TXT", record("1", true));
    const std::string novex_log = "'" + program_path("novex-log") + "' ";
    ASSERT_EQ(run_in(dir, novex_log + entry_args).status, 0);
    const std::string before = testing::read_bytes(dir / "NOVEX.HND");
    const ShellRun failed = run_in(dir, "LD_PRELOAD='" + std::string(NOVEX_FAULT_SHIM) +
                                            "' NOVEX_FAULT_SHIM=short-write=NOVEX.HND:10 "
                                            "ASAN_OPTIONS=verify_asan_link_order=0 " +
                                            novex_log + entry_args);
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(failed.out, "novex-log: cannot write the handling record " + dir.file("NOVEX.HND") +
                              ": No space left on device\n");
    EXPECT_EQ(testing::read_bytes(dir / "NOVEX.HND"), before);
    EXPECT_EQ(run_in(dir, novex_log + "verify").status, 0);
}

// import killed at each of its writes: the record into the log (pwrite), the copy, the handling
// entry and its line of output (write). The next import finishes what the killed one began:
// the log holds the record once and the handling record one entry for it, whatever was cut.
TEST(HandlingKilled, AnImportKilledAtEveryWriteIsFinishedOnceByTheNext) {
    const std::string text =
        "NR 42 R HXG N0ORIG 6 NEWINGTON CT 1830Z MAR 5\nPAT SAMPLE\nSPRINGFIELD IL\nBT\n"
        "HAPPY BIRTHDAY\nBT\nSAMPLE CLUB\nAR\n";
    const std::string novex_log = "'" + program_path("novex-log") + "' ";
    int kills = 0;
    for (const std::string call : {"pwrite64", "write"}) {
        bool finished = false;
        for (int nth = 1; nth < 40 && !finished; ++nth) {
            SCOPED_TRACE("killed at " + call + " " + std::to_string(nth));
            testing::ScratchDir dir;
            dir.write("in.txt", text);
            std::filesystem::create_directories(dir / "config" / "novex");
            dir.write("config/novex/station", "station = W1AW\n");
            const std::string env = "XDG_CONFIG_HOME='" + dir.file("config") + "' ";
            const ShellRun killed =
                run_in(dir, env + "strace -f -e trace=" + call + " -e inject=" + call +
                                ":signal=KILL:when=" + std::to_string(nth) + " " + novex_log +
                                "import in.txt");
            finished = !killed.killed;
            kills += killed.killed ? 1 : 0;
            const ShellRun again = run_in(dir, env + novex_log + "import in.txt");
            EXPECT_EQ(again.status, 0) << again.out;
            const std::string log = testing::read_bytes(dir / "NOVEX.TXT");
            EXPECT_EQ(log.find("MESSAGE NUMBER: 42"), log.rfind("MESSAGE NUMBER: 42"));
            EXPECT_NE(log.find("MESSAGE NUMBER: 42"), std::string::npos);
            const std::string handling = testing::read_bytes(dir / "NOVEX.HND");
            EXPECT_TRUE(handling.starts_with("H1\tRECEIVED\t0\t") && handling.ends_with("\r\n") &&
                        handling.find("\r\n") + 2 == handling.size())
                << handling;
            const ShellRun verify = run_in(dir, novex_log + "verify --copies");
            EXPECT_EQ(verify.status, 0) << verify.out;
        }
        EXPECT_TRUE(finished) << "import was killed at every " << call << " tried";
    }
    // The record's write, the copy's, the entry's and the line saying so, at least.
    EXPECT_GE(kills, 4);
}

}  // namespace
}  // namespace novex
