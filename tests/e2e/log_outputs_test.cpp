// novex-log's outputs held fixed: every command and option over the damaged logs and the fuzz
// corpus, in a UTF-8 and an ASCII locale, compared byte for byte with the transcripts kept beside
// the logs. A change in the reader's speed must not change a byte of what it answers.
//
// NOVEX_UPDATE_TRANSCRIPTS=1 writes the transcripts afresh instead (only for a change of output
// made on purpose, its diff read before it is committed).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "log/commands/testing/run_novex_log.h"
#include "platform/testing/scratch_dir.h"
#include "tests/harness/pty_session.h"

namespace novex {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::run_novex_log;
using testing::ScratchWorkDir;
using testing::write_bytes;

// Every command that reads the log and writes its answer to standard output, each option, the
// positions from both ends and by message number, found and not found.
const std::vector<std::vector<std::string>> commands = {
    {"list"},
    {"list", "--json"},
    {"list", "--csv"},
    {"list", "--csv-raw"},
    {"verify"},
    {"stats"},
    {"stats", "--month", "2026-03"},
    {"search", "HAPPY"},
    {"search", "ALL", "US"},
    {"search", "--field", "to", "PAT"},
    {"search", "--field", "signature", "="},
    {"search", "NOWHERE"},
    {"show", "#1"},
    {"show", "--raw", "#2"},
    {"show", "#-1"},
    {"show", "--raw", "-1"},
    {"show", "--raw", "#-2"},
    {"show", "-3"},
    {"show", "#-99"},
    {"show", "42"},
    {"show", "5"},
    {"radiogram", "#-1"},
    {"radiogram", "#1"},
    {"check", "#-1"},
    {"check", "-2"},
    {"flmsg", "#-1"},
};
// The commands whose text goes through the locale's conversion, again under LANG=C.
const std::vector<std::vector<std::string>> ascii_commands = {
    {"list"}, {"list", "--json"}, {"list", "--csv"}, {"show", "#-1"}, {"radiogram", "#-1"},
};

std::string transcript_of() {
    std::string t;
    const auto run = [&](const std::vector<std::string>& command, const std::string& lang) {
        std::vector<std::string> args = {"--origin", "SPRINGFIELD IL"};
        args.insert(args.end(), command.begin(), command.end());
        const testing::LogRun r = run_novex_log(args, {"LANG=" + lang});
        t += "$";
        for (const std::string& a : command) t += " " + a;
        t += "  (LANG=" + lang + ")\n" + r.out + "\n-- stderr\n" + r.err + "-- status " +
             std::to_string(r.status) + "\n";
    };
    for (const auto& command : commands) run(command, "C.UTF-8");
    for (const auto& command : ascii_commands) run(command, "C");
    return t;
}

// The logs: those kept beside the transcripts, and every seed of the reader's fuzzer as a log.
std::vector<fs::path> logs() {
    std::vector<fs::path> out;
    for (const fs::path& folder : {fs::path(e2e::source_dir()) / "tests/e2e/log_outputs",
                                   fs::path(e2e::source_dir()) / "tests/fuzz/corpus/log_record"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() != ".out") out.push_back(entry.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(LogOutputs, EveryCommandAnswersAsItsTranscriptSays) {
    const bool update = std::getenv("NOVEX_UPDATE_TRANSCRIPTS") != nullptr;
    const fs::path transcripts = fs::path(e2e::source_dir()) / "tests/e2e/log_outputs";
    for (const fs::path& source : logs()) {
        SCOPED_TRACE(source.string());
        const ScratchWorkDir dir;
        // The log's last change gives the years of dates without one.
        const std::string log = (dir / "NOVEX.TXT").string();
        write_bytes(log, read_bytes(source));
        // The station's call is the ORIGIN CALL of most records: they are its own traffic.
        fs::create_directories(dir / "config/novex");
        write_bytes(dir / "config/novex/station", "station = N0ORIG\n");
        const timespec times[2] = {{1780000000, 0}, {1780000000, 0}};  // 2026-05-28
        ASSERT_EQ(::utimensat(AT_FDCWD, log.c_str(), times, 0), 0);
        const std::string got = transcript_of();
        const bool seed = source.parent_path() != transcripts;
        const fs::path expected =
            transcripts /
            ((seed ? "seed-" + source.filename().string() : source.stem().string()) + ".out");
        if (update) {
            write_bytes(expected, got);
            continue;
        }
        ASSERT_TRUE(fs::exists(expected)) << expected;
        EXPECT_EQ(got, read_bytes(expected));
    }
}

// A log larger than the piece read back from the end: the damaged logs again and again, then each
// damaged end. Counted from the end, each command answers as for the same record counted from the
// start.
TEST(LogOutputs, RecordsCountedFromTheEndAreThoseCountedFromTheStart) {
    const fs::path folder = fs::path(e2e::source_dir()) / "tests/e2e/log_outputs";
    const std::string damaged = read_bytes(folder / "damaged.TXT");
    std::string middle;
    while (middle.size() < (2u << 20)) middle += damaged;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("tail-", 0) != 0 ||
            entry.path().extension() != ".TXT")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const ScratchWorkDir dir;
        write_bytes(dir / "NOVEX.TXT", middle + read_bytes(entry.path()));
        const testing::LogRun list = run_novex_log({"list"});
        ASSERT_EQ(list.status, 0);
        const size_t records =
            static_cast<size_t>(std::count(list.out.begin(), list.out.end(), '\n')) - 1;
        for (const size_t back : {1u, 2u, 5u, 40u, 700u}) {
            const std::string from_end = "#-" + std::to_string(back);
            const std::string from_start = "#" + std::to_string(records + 1 - back);
            for (const std::vector<std::string>& command :
                 {std::vector<std::string>{"show", "--raw"}, {"show"}, {"radiogram"}, {"check"}}) {
                std::vector<std::string> a = {"--origin", "X"}, b;
                a.insert(a.end(), command.begin(), command.end());
                b = a;
                a.push_back(from_end);
                b.push_back(from_start);
                const testing::LogRun got = run_novex_log(a), expected = run_novex_log(b);
                EXPECT_EQ(got.out, expected.out) << command[0] << " " << from_end;
                EXPECT_EQ(got.status, expected.status);
                EXPECT_FALSE(got.out.empty());
            }
        }
    }
}

}  // namespace
}  // namespace novex
