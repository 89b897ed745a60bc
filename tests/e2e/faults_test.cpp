// Faults met by the real program, one table: a full disk while the log is written and while
// the copy is, a file-size limit (ulimit -f) while the log is written, a read-only disk, a
// directory or a missing directory as the message number, a log locked by another program,
// end-of-file marks in the log, a 1 GiB log, NUL and PRN as the message number (printed, and with
// no print scheduler), COMSPEC missing or naming a directory, a terminal too small and then
// resized, the terminal closed mid-message, a block device as the copy. Each case checks what the
// operator is shown, the exit status, every file of the working folder whole (exactly its earlier
// content and what was to be written, and no file besides), and the rescue file: the message's
// record wherever it did not reach the log whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/scratch_dir.h"
#include "platform/testing/screen_compare.h"
#include "tests/cups/cups_scheduler.h"
#include "tests/e2e/reliability_rig.h"

namespace novex {
namespace {

using namespace e2e::reliability;
using e2e::PtyOptions;
using e2e::PtySession;
namespace fs = std::filesystem;

const std::string earlier_log = "EARLIER RECORD\r\n";
constexpr uint64_t gib = 1ull << 30;

// What one case has to work with: a scratch folder, the program's working folder in it (a
// small file system of its own where the case mounts one), the session's options and what the
// files must hold at the end (nullopt: a directory).
struct Scene {
    testing::ScratchDir scratch;
    fs::path work = scratch.path();
    PtyOptions options;
    Message message;
    std::map<std::string, std::optional<std::string>> files;
    std::unique_ptr<testing::CupsScheduler> cups;
    int held = -1;       // a descriptor the case keeps open (a lock) until the end
    std::string limits;  // shell commands before the program ("ulimit -f 1; ")
    std::string skip;
    testing::ScratchDir state;   // XDG_STATE_HOME, away from the working folder
    std::string state_home;      // another XDG_STATE_HOME instead, where one is given
    std::string rescue_refused;  // the screen's line where the rescue file refuses the record
    std::string rescued;         // what the rescue file must hold at the end
    std::string kept_own;        // what a file of its own in the working folder must hold
    // Either the log has the record and nothing is rescued, or the log is as it was and the
    // rescue file has it (a device that fails at its first write or only at its close).
    bool log_or_rescue = false;
    std::map<fs::path, std::string> elsewhere;  // files outside the working folder
    std::vector<fs::path> gone;                 // files that must not exist at the end
    // The record of the whole message typed, as the rescue file holds it.
    void rescue_whole(const std::string& number = "42") { rescued = record(number, true); }

    std::string read(const std::string& name) const { return testing::read_bytes(work / name); }
    void write(const std::string& name, const std::string& bytes) {
        testing::write_bytes(work / name, bytes);
        files[name] = bytes;
    }
    // A tmpfs of `bytes` as the working folder.
    bool small_disk(size_t bytes) {
        const std::string failed = scratch.mount_tmpfs("disk", bytes);
        if (!failed.empty()) {
            skip = "no tmpfs can be mounted here (" + failed + ")";
            return false;
        }
        work = scratch / "disk";
        return true;
    }
    // Fills the working folder's file system to the last byte.
    void fill_disk() {
        const int fd = ::open((work / ".filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'F');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
        files[".filler"] = read(".filler");
    }
    ~Scene() {
        if (held >= 0) ::close(held);
    }
};

// How the operator goes on once the program has started, and what the program must show.
enum class Flow {
    Message,         // the whole message; "Files written!", Enter, X
    FailingMessage,  // the whole message, then the fatal-error report with `shown`; a key
    Shell,           // the DOS shell command, EXIT at its prompt, X
    FailingShell,    // the DOS shell command, then the fatal-error report with `shown`; a key
    Resized,         // the message, with the terminal made too small and big again in the text
    HungUp,          // the terminal closed at the addressee prompts
    HungUpInShell,   // the terminal closed while the DOS shell runs
};

struct Fault {
    const char* name;
    std::function<void(Scene&)> prepare;
    Flow flow;
    std::string shown;  // a text the operator must see
    int status;
    // The files at the end, beside those `prepare` wrote; may look at the scene.
    std::function<void(Scene&)> expect = [](Scene&) {};
};

void PrintTo(const Fault& f, std::ostream* os) {
    *os << f.name;
}

std::string report(const std::string& error) {
    return error + " in module NOVEX93  at address ";
}

const std::vector<Fault> faults = {
    {"DiskFullDuringTheLog",
     [](Scene& c) {
         // The log's last page has room for 100 bytes; the disk has none.
         if (!c.small_disk(64 * 1024)) return;
         c.write("NOVEX.TXT", std::string(4096 - 100, 'L'));
         c.fill_disk();
     },
     Flow::FailingMessage, report("Disk full"), 1,
     [](Scene& c) {
         // The copy, written first, finds no room and goes again, as it did not exist before;
         // the log is as it was; nothing is lost.
         c.rescue_whole();
     }},
    {"DiskFullAtTheLogsOneWrite",
     [](Scene& c) {
         // The copy is on a disk with room; the log's last page has room for 100 bytes and the
         // record goes to it in one write, which fails. The marks it overwrote come back.
         if (!c.small_disk(64 * 1024)) return;
         fs::create_directory(c.scratch / "roomy");
         fs::create_directory_symlink(c.scratch / "roomy", c.work / "ROOMY");
         c.message.header[6] = "roomy\\42";
         c.write("NOVEX.TXT", std::string(4096 - 100 - 3, 'L') + "\x1a\x1a\x1a");
         c.fill_disk();
     },
     Flow::FailingMessage, report("Disk full"), 1,
     [](Scene& c) {
         // The copy, whole on the roomy disk, goes again with the message's end.
         c.files["ROOMY"] = "-> " + (c.scratch / "roomy").string();
         c.gone.push_back(c.scratch / "roomy/42");
         c.rescue_whole("ROOMY\\42");
     }},
    {"FileSizeLimitDuringTheLog",
     [](Scene& c) {
         // 512 bytes a file, as `ulimit -f 1` sets it: the log's record passes the limit.
         c.write("NOVEX.TXT", earlier_log);
         c.limits = "ulimit -f 1; ";
     },
     Flow::FailingMessage, report("Disk full"), 1,
     [](Scene& c) {
         // As on a full disk: the copy, written first, to the limit, then gone again; the log's
         // record, held until its close, never reached it. The rescue file and the files of
         // its own have the same limit, and the record does not fit under it: the report says
         // so, and nothing of it stays anywhere.
         c.rescue_refused = "Message not kept: ";
     }},
    {"DiskFullDuringTheCopy",
     [](Scene& c) {
         // The log's page has room for its record; a new copy finds none.
         if (!c.small_disk(64 * 1024)) return;
         c.write("NOVEX.TXT", earlier_log);
         c.fill_disk();
     },
     Flow::FailingMessage, report("Disk full"), 1,
     [](Scene& c) {
         // The copy's first block of 512 bytes failed, and the copy went again; the log's
         // record, held until its close, never reached it.
         c.rescue_whole();
     }},
    {"ReadOnlyDisk",
     [](Scene& c) {
         if (!c.small_disk(64 * 1024)) return;
         c.write("NOVEX.TXT", earlier_log);
         if (std::string failed = c.scratch.remount_read_only("disk"); !failed.empty())
             c.skip = "the tmpfs cannot be made read-only (" + failed + ")";
     },
     Flow::FailingMessage, report("Permission denied"), 1, [](Scene& c) { c.rescue_whole(); }},
    {"DirectoryAsTheMessageNumber",
     [](Scene& c) {
         c.write("NOVEX.TXT", earlier_log);
         fs::create_directory(c.work / "42");
         c.files["42"] = std::nullopt;
     },
     Flow::FailingMessage, report("Path/File access error"), 1, [](Scene& c) { c.rescue_whole(); }},
    {"DirectoryAsTheMessageNumberAndNoRescueFile",
     [](Scene& c) {
         c.write("NOVEX.TXT", earlier_log);
         fs::create_directory(c.work / "42");
         c.files["42"] = std::nullopt;
         c.state_home = "/dev/null/state";  // no folder can be made there
     },
     // Kept in a file of its own in the working folder instead.
     Flow::FailingMessage, ", not in /dev/null/state/novex/rescued.txt: Not a directory", 1,
     [](Scene& c) { c.kept_own = record("42", true); }},
    {"LogIsAFolder",
     [](Scene& c) {
         fs::create_directory(c.work / "NOVEX.TXT");
         c.files["NOVEX.TXT"] = std::nullopt;
     },
     // The copy, created for the message, does not outlive it.
     Flow::FailingMessage, report("Path/File access error"), 1, [](Scene& c) { c.rescue_whole(); }},
    {"LogIsAFolderAndTheCopyWasThere",
     [](Scene& c) {
         fs::create_directory(c.work / "NOVEX.TXT");
         c.files["NOVEX.TXT"] = std::nullopt;
         c.write("42", "AN EARLIER COPY\r\n");
     },
     Flow::FailingMessage, report("Path/File access error"), 1, [](Scene& c) { c.rescue_whole(); }},
    {"TheLogsNameAsTheMessageNumberAndNoLog", [](Scene& c) { c.message.header[6] = "novex.txt"; },
     // Copy and log are one file: the copy created it, the log's open is refused, and no log
     // is left that was not there.
     Flow::FailingMessage, report("File already open"), 1,
     [](Scene& c) { c.rescue_whole("NOVEX.TXT"); }},
    {"MissingDirectoryInTheMessageNumber",
     [](Scene& c) {
         c.write("NOVEX.TXT", earlier_log);
         c.message.header[6] = "nothere\\42";
     },
     Flow::FailingMessage, report("Path not found"), 1,
     [](Scene& c) { c.rescue_whole("NOTHERE\\42"); }},
    {"BlockDeviceAsTheMessageNumber",
     [](Scene& c) {
         // A link to a disk: written as a file it would overwrite the disk's first sectors.
         c.write("NOVEX.TXT", earlier_log);
         fs::create_symlink("/dev/loop0", c.work / "42");
         struct stat st {};
         if (::stat("/dev/loop0", &st) != 0 || !S_ISBLK(st.st_mode)) c.skip = "no /dev/loop0";
     },
     Flow::FailingMessage, report("Path/File access error"), 1,
     [](Scene& c) {
         c.files["42"] = "-> /dev/loop0";
         c.rescue_whole();
     }},
    {"LogLockedByAnotherProgram",
     [](Scene& c) {
         c.write("NOVEX.TXT", earlier_log);
         // This test's own process holds the lock: for the editor, another program.
         c.held = ::open((c.work / "NOVEX.TXT").c_str(), O_RDONLY | O_CLOEXEC);
         if (::flock(c.held, LOCK_EX) != 0) c.skip = "no flock on this file system";
     },
     Flow::FailingMessage, report("Permission denied"), 1,
     [](Scene& c) {
         // The copy, opened before the log, nothing reached it: gone again.
         c.rescue_whole();
     }},
    {"EndOfFileMarksInTheLog",
     [](Scene& c) {
         // A mark 200 bytes before the end stays; of the marks among the last 128 bytes, the
         // first is where the record begins.
         c.write("NOVEX.TXT", "ONE\r\n\x1A" + std::string(200, 'x') + "\r\n\x1Atail\x1A\x1A");
     },
     Flow::Message, "Files written!", 0,
     [](Scene& c) {
         c.files["NOVEX.TXT"] = "ONE\r\n\x1A" + std::string(200, 'x') + "\r\n" + record("42", true);
         c.files["42"] = record("42", false);
     }},
    {"OneGibibyteLog",
     [](Scene& c) {
         // Sparse: a first record, a gibibyte of nothing, a last record.
         const int fd = ::open((c.work / "NOVEX.TXT").c_str(), O_WRONLY | O_CREAT, 0644);
         const std::string first = "FIRST RECORD\r\n", last = "LAST RECORD\r\n";
         const bool made =
             ::pwrite(fd, first.data(), first.size(), 0) == ssize_t(first.size()) &&
             ::pwrite(fd, last.data(), last.size(), gib - last.size()) == ssize_t(last.size());
         ::close(fd);
         if (!made) c.skip = "no sparse gibibyte file here";
     },
     Flow::Message, "Files written!", 0,
     [](Scene& c) {
         c.files.erase("NOVEX.TXT");  // compared in pieces below: it is a gibibyte long
         c.files["42"] = record("42", false);
     }},
    {"NulAsTheMessageNumber",
     [](Scene& c) {
         c.write("NOVEX.TXT", earlier_log);
         c.message.header[6] = "nul";
     },
     Flow::Message, "Files written!", 0,
     [](Scene& c) { c.files["NOVEX.TXT"] = earlier_log + record("NUL", true); }},
    {"PrnAsTheMessageNumber",
     [](Scene& c) {
         c.cups = std::make_unique<testing::CupsScheduler>(c.scratch / "cups");
         if (!c.cups->running()) c.skip = "no CUPS scheduler: " + c.cups->failure();
         c.options.env = c.cups->environment();
         c.work = c.scratch / "work";
         fs::create_directory(c.work);
         c.write("NOVEX.TXT", earlier_log);
         c.message.header[6] = "prn";
     },
     Flow::Message, "Files written!", 0,
     [](Scene& c) { c.files["NOVEX.TXT"] = earlier_log + record("PRN", true); }},
    {"PrnWithNoPrintScheduler",
     [](Scene& c) {
         c.options.env = {"CUPS_SERVER=" + (c.scratch / "no-such-socket").string()};
         c.work = c.scratch / "work";
         fs::create_directory(c.work);
         c.write("NOVEX.TXT", earlier_log);
         c.message.header[6] = "prn";
     },
     Flow::FailingMessage, report("Device fault"), 1,
     // The spooler refuses the print job at its first write or at its close, after the log's.
     [](Scene& c) { c.log_or_rescue = true; }},
    {"ComspecMissing", [](Scene& c) { c.write("NOVEX.TXT", earlier_log); }, Flow::Shell,
     "Type EXIT AND THEN [ENTER] TO RETURN TO NOVEX", 0},
    {"ComspecNamingADirectory",
     [](Scene& c) {
         c.write("NOVEX.TXT", earlier_log);
         fs::create_directory(c.work / "COMMAND");
         c.files["COMMAND"] = std::nullopt;
         c.options.env = {"COMSPEC=" + (c.work / "COMMAND").string()};
     },
     Flow::FailingShell, report("Illegal function call"), 1},
    {"TerminalTooSmallThenResized", [](Scene& c) { c.write("NOVEX.TXT", earlier_log); },
     Flow::Resized, "Files written!", 0,
     [](Scene& c) {
         c.files["NOVEX.TXT"] = earlier_log + record("42", true);
         c.files["42"] = record("42", false);
     }},
    {"TerminalClosedMidMessage", [](Scene& c) { c.write("NOVEX.TXT", earlier_log); }, Flow::HungUp,
     "City : ", 1, [](Scene& c) { c.rescued = rescued_at(c.message, Stage::Addressee); }},
    {"TerminalClosedInTheDosShell", [](Scene& c) { c.write("NOVEX.TXT", earlier_log); },
     Flow::HungUpInShell, "Type EXIT AND THEN [ENTER] TO RETURN TO NOVEX", 1},
};

// Runs the flow of a case; returns the exit status.
int run(PtySession& s, Scene& c, const Fault& f) {
    switch (f.flow) {
        case Flow::Message: {
            EXPECT_TRUE(type_until(s, c.message, Stage::Writing));
            ::testing::AssertionResult seen = ::testing::AssertionSuccess();
            const int status = files_written_then_exit(s, &seen);
            EXPECT_TRUE(seen);
            return status;
        }
        case Flow::FailingMessage:
            EXPECT_TRUE(type_until(s, c.message, Stage::Writing));
            // A lock held by another program is waited for 30 seconds first.
            EXPECT_TRUE(shows_text(s, f.shown, 90));
            EXPECT_TRUE(shows_text(s, "Hit any key to return to system"));
            keys_until_exit(s);
            return s.wait_exit(20);
        case Flow::Shell:
            EXPECT_TRUE(type_until(s, c.message, Stage::Shell));
            EXPECT_TRUE(shows_text(s, f.shown));
            s.send("exit\r");
            EXPECT_TRUE(s.wait_for(21, 1, "ENTER YOUR COMMAND: ", 30));
            EXPECT_TRUE(cursor_at(s, 21, 21));
            s.send("x\r");
            return s.wait_exit(30);
        case Flow::FailingShell:
            EXPECT_TRUE(type_until(s, c.message, Stage::Menu));
            s.send("d\r");
            EXPECT_TRUE(shows_text(s, f.shown, 30));
            EXPECT_TRUE(shows_text(s, "Hit any key to return to system"));
            keys_until_exit(s);
            return s.wait_exit(20);
        case Flow::Resized: {
            EXPECT_TRUE(type_until(s, c.message, Stage::Text));
            const ScreenState before = s.screen();
            s.resize(20, 60);
            EXPECT_TRUE(shows_text(s, "Please make this terminal at least 80 columns wide"));
            s.resize(25, 80);
            // The whole screen again, as it was, the cursor where the next line is typed.
            EXPECT_TRUE(s.wait_until(
                [&](const ScreenState& now) { return bool(testing::SameCells(now, before)); }));
            EXPECT_TRUE(testing::SameCells(s.screen(), before));
            EXPECT_TRUE(cursor_at(s, 7, 3));
            Message rest = c.message;
            s.send(rest.text[1] + "\r" + rest.text[2] + "\r");
            EXPECT_TRUE(s.wait_for(9, 1, "TYPE YOUR SIGNATURE: ", 20));
            s.send(rest.signature + "\r");
            return files_written_then_exit(s);
        }
        case Flow::HungUp:
        case Flow::HungUpInShell:
            EXPECT_TRUE(
                type_until(s, c.message, f.flow == Flow::HungUp ? Stage::Addressee : Stage::Shell));
            s.hang_up();
            return s.wait_exit(20);
    }
    return -1;
}

// Every entry of the working folder, with its bytes (nullopt for a directory).
std::map<std::string, std::optional<std::string>> folder(const fs::path& work) {
    std::map<std::string, std::optional<std::string>> out;
    for (const auto& entry : fs::directory_iterator(work)) {
        const std::string name = entry.path().filename().string();
        if (name == ".before" || name == ".after" || name == ".stderr" || name == "lost+found")
            continue;
        if (entry.is_symlink()) {
            out[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            out[name] = std::nullopt;
        } else if (!(name == "NOVEX.TXT" && entry.file_size() > gib)) {
            out[name] = testing::read_bytes(entry.path());
        }
    }
    return out;
}

// The gibibyte log: the first and the last record where they were, nothing written into the
// hole between, the new record right after the last byte.
void expect_gibibyte_log(const fs::path& log) {
    const std::string rec = record("42", true);
    ASSERT_EQ(fs::file_size(log), gib + rec.size());
    const int fd = ::open(log.c_str(), O_RDONLY);
    const auto at = [&](uint64_t offset, size_t n) {
        std::string bytes(n, '\0');
        bytes.resize(static_cast<size_t>(
            std::max<ssize_t>(0, ::pread(fd, bytes.data(), n, static_cast<off_t>(offset)))));
        return bytes;
    };
    EXPECT_EQ(at(0, 14), "FIRST RECORD\r\n");
    EXPECT_EQ(at(gib - 13, 13 + rec.size()), "LAST RECORD\r\n" + rec);
    // Data after the first page begins only in the page of the last record.
    const off_t data = ::lseek(fd, 4096, SEEK_DATA);
    EXPECT_GE(data, static_cast<off_t>((gib - 13) / 4096 * 4096)) << "data in the hole";
    ::close(fd);
}

class Faults : public ::testing::TestWithParam<Fault> {};

TEST_P(Faults, TheOperatorIsToldTheStatusSaysItAndNoFileLosesABit) {
    const Fault& f = GetParam();
    Scene c;
    f.prepare(c);
    if (!c.skip.empty()) GTEST_SKIP() << c.skip;
    f.expect(c);
    c.options.env.push_back("XDG_STATE_HOME=" +
                            (c.state_home.empty() ? c.state.path().string() : c.state_home));
    // The terminal closed takes the shell that would note the modes with it: the program runs
    // alone there. Elsewhere the notes go beside the working folder, which may be full.
    const bool noting = f.flow != Flow::HungUp && f.flow != Flow::HungUpInShell;
    PtyOptions o = c.options;
    o.cwd = c.work.string();
    o.unset_env = {"COMSPEC"};
    if (noting)
        o = noting_modes(c.work.string(), c.options.env, c.scratch.path().string(), c.limits);

    PtySession s(o);
    const int status = run(s, c, f);
    if (!noting) {
        EXPECT_TRUE(row_holds(s.screen(), f.shown)) << "the last screen before the hang-up";
    }
    EXPECT_EQ(status, f.status);

    const std::string rescue_file = (c.state / "novex/rescued.txt").string();
    const std::string rescued = testing::read_bytes(rescue_file);
    if (c.log_or_rescue) {
        const std::string log = testing::read_bytes(c.work / "NOVEX.TXT");
        const std::string whole = record(c.message.header[6] == "prn" ? "PRN" : "42", true);
        EXPECT_TRUE((log == earlier_log + whole && rescued.empty()) ||
                    (log == earlier_log && rescued == whole))
            << "log:\n"
            << log << "\nrescued:\n"
            << rescued;
        c.files.erase("NOVEX.TXT");
    } else {
        EXPECT_EQ(rescued, c.rescued);
    }
    if (!c.rescue_refused.empty()) {
        EXPECT_TRUE(row_holds(s.screen(), c.rescue_refused));
    }
    // Where the screen is still there, it says where the message went.
    if (!c.rescued.empty() && noting) {
        EXPECT_TRUE(row_holds(s.screen(), "Message kept in " + rescue_file));
    }
    if (!c.rescued.empty()) {
        struct stat st {};
        EXPECT_EQ(::stat(rescue_file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    for (const auto& [path, bytes] : c.elsewhere) EXPECT_EQ(testing::read_bytes(path), bytes);
    for (const fs::path& path : c.gone) EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    std::map<std::string, std::optional<std::string>> present = folder(c.work);
    if (c.log_or_rescue) present.erase("NOVEX.TXT");
    std::string own;
    for (auto it = present.begin(); it != present.end();) {
        if (!it->first.starts_with("novex-rescued-")) {
            ++it;
            continue;
        }
        own += it->second.value_or("(a folder)");
        it = present.erase(it);
    }
    EXPECT_EQ(own, c.kept_own);
    EXPECT_EQ(present, c.files);
    if (std::string(f.name) == "OneGibibyteLog") {
        expect_gibibyte_log(c.work / "NOVEX.TXT");
    }
    if (c.cups) {
        const std::vector<std::string> jobs = c.cups->wait_for_jobs(1, 60);
        ASSERT_EQ(jobs.size(), 1u) << c.cups->log();
        EXPECT_EQ(jobs[0], record("PRN", false));
    }
    if (noting) {
        const std::string before = testing::read_bytes(c.scratch / ".before");
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(testing::read_bytes(c.scratch / ".after"), before) << "the terminal's modes";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Faults, ::testing::ValuesIn(faults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace novex
