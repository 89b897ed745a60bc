// Two faults at once while the real program writes a message, forced by an LD_PRELOAD library
// (tests/shim): a short write, then a full disk, and a log that cannot be cut back; a failed
// sync and a log that cannot be cut back; a folder that cannot be synced. The report must say
// what the log may hold, the rescued copy must say where the record may stand already, verify
// must find what is left, and nothing may be called written that is not.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "log/commands/testing/run_novex_log.h"
#include "platform/testing/scratch_dir.h"
#include "tests/e2e/reliability_rig.h"

namespace novex {
namespace {

using namespace e2e::reliability;
using e2e::PtySession;
using testing::read_bytes;
using testing::ScratchDir;
namespace fs = std::filesystem;

// The shim goes ahead of everything; the sanitizers' runtime need not come first then.
std::vector<std::string> with_shim(const std::string& rules, const std::string& state) {
    return {"LD_PRELOAD=" + std::string(NOVEX_FAULT_SHIM), "NOVEX_FAULT_SHIM=" + rules,
            "ASAN_OPTIONS=verify_asan_link_order=0", "XDG_STATE_HOME=" + state};
}

std::string identity_of(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return "?";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// The DOS path the program shows for a file in the working folder.
std::string dos_path(const fs::path& file) {
    std::string out = "C:" + fs::canonical(file).string();
    for (char& c : out) {
        if (c == '/') c = '\\';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

struct Scene {
    ScratchDir work;
    ScratchDir notes;
    std::string state = (notes / "state").string();
    std::string earlier = record("41", true);
    Scene() { work.write("NOVEX.TXT", earlier); }
};

testing::LogRun run_recover(const Scene& c) {
    return testing::run_novex_log({"--log", (c.work / "NOVEX.TXT").string(), "recover"},
                                  {"LANG=C.UTF-8", "XDG_STATE_HOME=" + c.state});
}

// Types the whole message, waits for the report, ends the closing wait; the exit status.
int write_and_fail(PtySession& s, const std::string& error) {
    EXPECT_TRUE(type_until(s, Message{}, Stage::Writing));
    EXPECT_TRUE(shows_text(s, error + " in module NOVEX93  at address ", 30));
    EXPECT_TRUE(shows_text(s, "Hit any key to return to system"));
    keys_until_exit(s);
    return s.wait_exit(20);
}

TEST(DoubleFaults, AShortWriteThenAFullDiskAndNoCutBackIsReportedWithTheOffset) {
    Scene c;
    PtySession s(noting_modes(
        c.work.path(), with_shim("short-write=NOVEX.TXT:300,ftruncate-eio=NOVEX.TXT", c.state),
        c.notes.path().string()));
    EXPECT_EQ(write_and_fail(s, "Disk full"), 1);
    const std::string whole = record("42", true);
    const std::string offset = std::to_string(c.earlier.size());
    EXPECT_TRUE(row_holds(s.screen(), "Part of a record may remain in " +
                                          dos_path(c.work / "NOVEX.TXT") + " from byte " + offset));
    EXPECT_TRUE(row_holds(s.screen(), "Message kept in " + c.state + "/novex/rescued.txt"));
    EXPECT_FALSE(row_holds(s.screen(), "Files written!"));
    EXPECT_EQ(c.work.read("NOVEX.TXT"), c.earlier + whole.substr(0, 300));
    EXPECT_EQ(
        read_bytes(c.state + "/novex/rescued.txt"),
        "NOVEX-MAYBE-IN-LOG " + identity_of(c.work / "NOVEX.TXT") + " " + offset + "\r\n" + whole);
    EXPECT_FALSE(c.work.exists("42")) << "a copy that did not exist before";
    // verify finds the piece where the report said.
    const testing::LogRun verify =
        testing::run_novex_log({"--log", (c.work / "NOVEX.TXT").string(), "verify"});
    EXPECT_NE(verify.status, 0);
    EXPECT_NE(verify.out.find("bytes " + offset + " to " + std::to_string(c.earlier.size() + 299)),
              std::string::npos)
        << verify.out;
    // The piece is not the record: recover appends the record after it, without the mark.
    const testing::LogRun recover = run_recover(c);
    EXPECT_EQ(recover.status, 0) << recover.err;
    EXPECT_EQ(c.work.read("NOVEX.TXT"), c.earlier + whole.substr(0, 300) + whole);
    EXPECT_EQ(read_bytes(c.state + "/novex/rescued.txt"), "");
}

TEST(DoubleFaults, AFailedSyncAndNoCutBackMarkTheRescuedCopy) {
    // recover finds the marked record in the log as it was left, or, once the log is cut back
    // to its earlier records, appends it without its mark.
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "the log cut back" : "the log as left");
        Scene c;
        PtySession s(noting_modes(c.work.path(),
                                  with_shim("fsync-eio=NOVEX.TXT,ftruncate-eio=NOVEX.TXT", c.state),
                                  c.notes.path().string()));
        EXPECT_EQ(write_and_fail(s, "Device I/O error"), 1);
        const std::string whole = record("42", true);
        const std::string offset = std::to_string(c.earlier.size());
        EXPECT_TRUE(row_holds(s.screen(), "Part of a record may remain in " +
                                              dos_path(c.work / "NOVEX.TXT") + " from byte " +
                                              offset));
        EXPECT_TRUE(row_holds(s.screen(), "Message kept in " + c.state + "/novex/rescued.txt"));
        // The record reached the log whole though its sync failed; the rescued copy says so.
        EXPECT_EQ(c.work.read("NOVEX.TXT"), c.earlier + whole);
        EXPECT_EQ(read_bytes(c.state + "/novex/rescued.txt"),
                  "NOVEX-MAYBE-IN-LOG " + identity_of(c.work / "NOVEX.TXT") + " " + offset +
                      "\r\n" + whole);
        EXPECT_FALSE(c.work.exists("42"));
        const testing::LogRun rescued =
            testing::run_novex_log({"--log", (c.work / "NOVEX.TXT").string(), "rescued"},
                                   {"LANG=C.UTF-8", "COLUMNS=80", "XDG_STATE_HOME=" + c.state});
        EXPECT_EQ(rescued.status, 0) << rescued.err;
        EXPECT_NE(rescued.out.find(" 42 "), std::string::npos) << rescued.out;
        EXPECT_NE(rescued.out.find("marked: #1 may be in the log already from byte " + offset +
                                   "; recover moves it only if it is not\n"),
                  std::string::npos)
            << rescued.out;
        EXPECT_EQ(rescued.out.find("not whole"), std::string::npos) << rescued.out;

        if (cut) c.work.write("NOVEX.TXT", c.earlier);
        const testing::LogRun recover = run_recover(c);
        EXPECT_EQ(recover.status, 0) << recover.err;
        EXPECT_EQ(recover.out, std::string(cut ? "1 message" : "0 messages") + " appended to " +
                                   (c.work / "NOVEX.TXT").string() +
                                   "; the rescue file is empty\n");
        EXPECT_EQ(c.work.read("NOVEX.TXT"), c.earlier + whole) << "the record once, whole";
        EXPECT_EQ(read_bytes(c.state + "/novex/rescued.txt"), "");
        const testing::LogRun verify =
            testing::run_novex_log({"--log", (c.work / "NOVEX.TXT").string(), "verify"});
        EXPECT_EQ(verify.out, "the log is whole: 2 records, " +
                                  std::to_string(c.earlier.size() + whole.size()) + " bytes\n");
        EXPECT_EQ(verify.status, 0);
    }
}

TEST(DoubleFaults, AFolderThatCannotBeSyncedIsAWriteFailure) {
    Scene c;
    // The rescue file is there already: keeping the message needs no folder synced.
    fs::create_directories(c.state + "/novex");
    ::chmod((c.state + "/novex").c_str(), 0700);
    testing::write_bytes(c.state + "/novex/rescued.txt", "");
    ::chmod((c.state + "/novex/rescued.txt").c_str(), 0600);
    PtySession s(noting_modes(c.work.path(), with_shim("folder-fsync-eio", c.state),
                              c.notes.path().string()));
    EXPECT_EQ(write_and_fail(s, "Device I/O error"), 1);
    EXPECT_FALSE(row_holds(s.screen(), "Files written!"));
    EXPECT_TRUE(row_holds(s.screen(), "Message kept in " + c.state + "/novex/rescued.txt"));
    EXPECT_EQ(c.work.read("NOVEX.TXT"), c.earlier);
    EXPECT_FALSE(c.work.exists("42")) << "the copy whose name could not be made to last";
    EXPECT_EQ(read_bytes(c.state + "/novex/rescued.txt"), record("42", true));
}

}  // namespace
}  // namespace novex
