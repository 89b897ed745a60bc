// Where a message being typed goes when the program cannot write it to the log, through the
// real program: a crash (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, an exception nobody catches)
// at the menu, in a field and in the text keeps it in the rescue file, gives the terminal back and
// dies by the signal; a rescue file that could be turned against the operator (a link, a file
// others can read, another user's file, a folder others can write) is refused or made private;
// when the rescue file fails, a file of its own in the working folder, then in the temporary
// folder; and whatever happened, the record itself on standard error once the terminal is back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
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
using testing::write_bytes;
namespace fs = std::filesystem;

const std::string earlier_log = "EARLIER RECORD\r\n";

// The files that the program made for a message of its own in `folder`.
std::vector<fs::path> own_rescue_files(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        if (entry.path().filename().string().starts_with("novex-rescued-"))
            found.push_back(entry.path());
    }
    return found;
}

// A name of the form novex-rescued-PID-YYYYMMDDTHHMMSSZ.txt.
bool well_named(const fs::path& file, pid_t pid) {
    const std::string name = file.filename().string();
    const std::string head = "novex-rescued-" + std::to_string(pid) + "-";
    if (!name.starts_with(head) || !name.ends_with("Z.txt")) return false;
    const std::string time = name.substr(head.size(), name.size() - head.size() - 5);
    if (time.size() != 15 || time[8] != 'T') return false;
    for (size_t i = 0; i < time.size(); ++i) {
        if (i != 8 && (time[i] < '0' || time[i] > '9')) return false;
    }
    return time.starts_with("20");
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// --- Crashes ------------------------------------------------------------------------------------

struct CrashCase {
    Stage stage;
    int sig;  // 0: an exception nobody catches, thrown on a key (the test hook)
};

std::string crash_name(const CrashCase& c) {
    return std::string(stage_name(c.stage)) +
           (c.sig == 0 ? std::string("Terminate") : std::string("Sig") + sigabbrev_np(c.sig));
}

void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << crash_name(c);
}

class Crash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(Crash, KeepsTheMessageGivesTheTerminalBackAndDiesByTheSignal) {
    const CrashCase c = GetParam();
    ScratchDir dir;
    dir.write("NOVEX.TXT", earlier_log);
    ScratchDir notes;
    PtySession s(noting_modes(dir.path(),
                              {"NOVEX_TEST_THROW_ON_KEY=~", "TMPDIR=" + notes.path().string()},
                              notes.path().string(), "ulimit -c 0; "));
    Message m;
    // The last field typed with its Enter in one burst, then the crash in the wait that follows:
    // the review question, or the pause after the signature and the log's lock wait after it
    // (the log kept locked by another program until the test ends).
    int held = -1;
    if (c.stage == Stage::Writing) {
        held = ::open((dir.path() / "NOVEX.TXT").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    ASSERT_TRUE(type_until(s, m, c.stage));
    if (c.stage == Stage::Writing) {
        ASSERT_TRUE(shows_text(s, "End of Message, writing to file"));
    }
    const pid_t novex = program_pid(s.pid());
    ASSERT_GT(novex, 0);
    if (c.sig == 0) {
        s.send("~");
    } else {
        kill(novex, c.sig);
    }
    // An uncaught exception ends in abort().
    EXPECT_EQ(s.wait_exit(20), 128 + (c.sig == 0 ? SIGABRT : c.sig));

    const std::string expected = rescued_at(m, c.stage);
    EXPECT_EQ(s.rescued(), expected);
    EXPECT_EQ(dir.read("NOVEX.TXT"), earlier_log);
    EXPECT_FALSE(notes.read(".before").empty());
    EXPECT_EQ(notes.read(".after"), notes.read(".before")) << "the terminal's modes";
    const std::string said = "Message kept in " + s.state_home() + "/novex/rescued.txt";
    EXPECT_EQ(row_holds(s.screen(), said), !expected.empty()) << said;
    // The record itself on standard error, before whatever the library says of the exception
    // and the shell of the signal; no record where none was typed.
    const std::string errors = notes.read(".stderr");
    if (expected.empty()) {
        EXPECT_EQ(errors.find(std::string(78, '=')), std::string::npos) << errors;
    } else {
        EXPECT_EQ(errors.substr(0, expected.size()), expected);
    }
    EXPECT_TRUE(own_rescue_files(dir.path()).empty());
    if (held >= 0) ::close(held);
}

std::vector<CrashCase> crash_cases() {
    std::vector<CrashCase> cases;
    for (Stage stage : {Stage::Menu, Stage::Header, Stage::Text})
        for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, 0}) cases.push_back({stage, sig});
    cases.push_back({Stage::Review, SIGSEGV});
    cases.push_back({Stage::Writing, SIGSEGV});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(MenuFieldAndText, Crash, ::testing::ValuesIn(crash_cases()),
                         [](const auto& info) { return crash_name(info.param); });

// A message written whole, then a crash in the next: only what was typed of that one is kept,
// with nothing said of the log.
TEST(CrashAfterAWrittenMessage, KeepsTheNextMessageAlone) {
    ScratchDir dir;
    dir.write("NOVEX.TXT", earlier_log);
    ScratchDir notes;
    PtySession s(noting_modes(dir.path(), {"TMPDIR=" + notes.path().string()},
                              notes.path().string(), "ulimit -c 0; "));
    Message m;
    ASSERT_TRUE(type_until(s, m, Stage::Writing));
    ASSERT_TRUE(shows_text(s, "Files written!", 30));
    ASSERT_TRUE(s.wait_for(6, 1, "PRESS ENTER: ", 20));
    s.send("\r");
    ASSERT_TRUE(type_until(s, m, Stage::Header));
    const pid_t novex = program_pid(s.pid());
    ASSERT_GT(novex, 0);
    kill(novex, SIGSEGV);
    EXPECT_EQ(s.wait_exit(20), 128 + SIGSEGV);
    EXPECT_EQ(s.rescued(), rescued_at(m, Stage::Header));
    EXPECT_EQ(dir.read("NOVEX.TXT"), earlier_log + record("42", true));
}

// A real fault on the speaker's own thread (the test hook's back end): handled as on the
// program's own thread, the message kept and the terminal given back.
TEST(CrashOnTheSpeakersThread, KeepsTheMessageAndGivesTheTerminalBack) {
    ScratchDir dir;
    dir.write("NOVEX.TXT", earlier_log);
    ScratchDir notes;
    const std::string trigger = (notes / "fault").string();
    ASSERT_EQ(::mkfifo(trigger.c_str(), 0600), 0);
    PtySession s(noting_modes(
        dir.path(), {"NOVEX_TEST_FAULT_IN_TONE=" + trigger, "TMPDIR=" + notes.path().string()},
        notes.path().string(), "ulimit -c 0; "));
    Message m;
    ASSERT_TRUE(type_until(s, m, Stage::Header));
    // The speaker's thread waits in its first tone for this open.
    const int fd = ::open(trigger.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(s.wait_exit(20), 128 + SIGSEGV);
    ::close(fd);
    const std::string expected = rescued_at(m, Stage::Header);
    EXPECT_EQ(s.rescued(), expected);
    EXPECT_EQ(dir.read("NOVEX.TXT"), earlier_log);
    EXPECT_EQ(notes.read(".after"), notes.read(".before")) << "the terminal's modes";
    EXPECT_TRUE(row_holds(s.screen(), "Message kept in " + s.state_home() + "/novex/rescued.txt"));
    // The record on standard error, before what the shell says of the signal.
    EXPECT_EQ(notes.read(".stderr").substr(0, expected.size()), expected);
}

// A crash while an orderly end keeps the message (SIGTERM, then SIGSEGV while the keep waits for
// the rescue file's lock, which another program holds): the crash keeps it all the same, in a
// file of its own, once.
TEST(CrashDuringAKeep, KeepsTheMessageOnce) {
    ScratchDir dir;
    dir.write("NOVEX.TXT", earlier_log);
    ScratchDir notes;
    PtySession s(noting_modes(dir.path(), {"TMPDIR=" + notes.path().string()},
                              notes.path().string(), "ulimit -c 0; "));
    const std::string rescue = s.state_home() + "/novex/rescued.txt";
    fs::create_directories(fs::path(rescue).parent_path());
    ::chmod(fs::path(rescue).parent_path().c_str(), 0700);
    write_bytes(rescue, "");
    ::chmod(rescue.c_str(), 0600);
    const int holder = ::open(rescue.c_str(), O_WRONLY | O_CLOEXEC);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &whole), 0);

    Message m;
    ASSERT_TRUE(type_until(s, m, Stage::Header));
    const pid_t novex = program_pid(s.pid());
    ASSERT_GT(novex, 0);
    kill(novex, SIGTERM);
    // The keep has the rescue file open and waits for its lock.
    ASSERT_TRUE(holds_open(novex, {rescue}));
    kill(novex, SIGSEGV);
    EXPECT_EQ(s.wait_exit(20), 128 + SIGSEGV);

    const std::vector<fs::path> own = own_rescue_files(dir.path());
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(read_bytes(own[0]), rescued_at(m, Stage::Header));
    EXPECT_EQ(read_bytes(rescue), "");
    EXPECT_EQ(dir.read("NOVEX.TXT"), earlier_log);
    EXPECT_TRUE(row_holds(s.screen(), "Message kept in " + fs::canonical(own[0]).string() +
                                          ", not in " + rescue + ": locked by another program"));
    EXPECT_EQ(notes.read(".after"), notes.read(".before")) << "the terminal's modes";
    ::close(holder);
}

// --- The rescue file's places -----------------------------------------------------------------

// One end by SIGTERM in the header, with the places set up by `prepare`; what each holds after.
struct Places {
    ScratchDir scratch;
    fs::path work = scratch / "work";
    fs::path state = scratch / "state";
    fs::path rescue = state / "novex/rescued.txt";
    fs::path tmp = scratch / "tmp";
    std::string state_home = state.string();
    std::vector<std::string> env;  // more of the program's environment
    std::string skip;
    Places() {
        fs::create_directories(work);
        fs::create_directories(tmp);
        fs::create_directories(rescue.parent_path());
        ::chmod(state.c_str(), 0700);
        ::chmod(rescue.parent_path().c_str(), 0700);
        write_bytes(work / "NOVEX.TXT", earlier_log);
    }
};

enum class Went { RescueFile, WorkingFolder, TemporaryFolder, Nowhere };

struct PlaceCase {
    const char* name;
    std::function<void(Places&)> prepare;
    Went went;
    std::string why;  // why the rescue file refused it, as the report says
    // What else must hold afterwards (the victim of a link untouched, modes).
    std::function<void(Places&)> check = [](Places&) {};
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

uid_t nobody_uid() {
    const passwd* p = ::getpwnam("nobody");
    return p != nullptr ? p->pw_uid : 0;
}

// Gives `path` to the user nobody, as another user's file or folder (only root can).
void give_to_nobody(Places& p, const fs::path& path) {
    if (::geteuid() != 0 || nobody_uid() == 0) {
        p.skip = "needs root to give a file to the user nobody";
    } else if (::chown(path.c_str(), nobody_uid(), static_cast<gid_t>(-1)) != 0) {
        p.skip = "chown failed";
    }
}

// No rescue file can be made, and the working folder is a read-only file system.
void nothing_but_the_temporary_folder(Places& p) {
    p.state_home = "/dev/null/state";
    if (std::string why = p.scratch.mount_tmpfs("work", 64 * 1024); !why.empty()) {
        p.skip = "no tmpfs: " + why;
        return;
    }
    write_bytes(p.work / "NOVEX.TXT", earlier_log);
    if (std::string why = p.scratch.remount_read_only("work"); !why.empty())
        p.skip = "no read-only tmpfs: " + why;
}

const std::vector<PlaceCase> place_cases = {
    {"TheRescueFile", [](Places&) {}, Went::RescueFile, ""},
    {"ALinkInsteadOfTheFile",
     [](Places& p) {
         write_bytes(p.scratch / "victim", "VICTIM\n");
         fs::create_symlink(p.scratch / "victim", p.rescue);
     },
     Went::WorkingFolder, "not a regular file",
     [](Places& p) { EXPECT_EQ(read_bytes(p.scratch / "victim"), "VICTIM\n"); }},
    {"AFileOthersCanRead",
     [](Places& p) {
         write_bytes(p.rescue, "EARLIER RESCUED\r\n");
         ::chmod(p.rescue.c_str(), 0666);
     },
     Went::RescueFile, "",
     [](Places& p) {
         EXPECT_EQ(mode_of(p.rescue), 0600u);
         EXPECT_TRUE(read_bytes(p.rescue).starts_with("EARLIER RESCUED\r\n"));
     }},
    {"AnotherUsersFile",
     [](Places& p) {
         write_bytes(p.rescue, "NOBODY'S\n");
         ::chmod(p.rescue.c_str(), 0600);
         give_to_nobody(p, p.rescue);
     },
     Went::WorkingFolder, "it belongs to another user",
     [](Places& p) { EXPECT_EQ(read_bytes(p.rescue), "NOBODY'S\n"); }},
    {"AFolderOthersCanWrite", [](Places& p) { ::chmod(p.rescue.parent_path().c_str(), 0777); },
     Went::WorkingFolder, "its folder can be written by other users",
     [](Places& p) {
         EXPECT_FALSE(fs::exists(p.rescue));
         EXPECT_EQ(mode_of(p.rescue.parent_path()), 0777u);
     }},
    {"AnotherUsersFolder", [](Places& p) { give_to_nobody(p, p.rescue.parent_path()); },
     Went::WorkingFolder, "its folder belongs to another user",
     [](Places& p) { EXPECT_FALSE(fs::exists(p.rescue)); }},
    {"AHardLinkedFile",
     [](Places& p) {
         write_bytes(p.scratch / "victim", "VICTIM\n");
         ::chmod((p.scratch / "victim").c_str(), 0600);
         fs::create_hard_link(p.scratch / "victim", p.rescue);
     },
     Went::WorkingFolder, "it has more than one name (a hard link)",
     [](Places& p) { EXPECT_EQ(read_bytes(p.scratch / "victim"), "VICTIM\n"); }},
    {"AFifoInsteadOfTheFile", [](Places& p) { ::mkfifo(p.rescue.c_str(), 0600); },
     Went::WorkingFolder, "not a regular file"},
    {"AFolderInsteadOfTheFile", [](Places& p) { fs::create_directory(p.rescue); },
     Went::WorkingFolder, "not a regular file"},
    {"NoFolderCanBeMade", [](Places& p) { p.state_home = "/dev/null/state"; }, Went::WorkingFolder,
     "Not a directory"},
    {"WorkingFolderReadOnlyToo", [](Places& p) { nothing_but_the_temporary_folder(p); },
     Went::TemporaryFolder, "Not a directory"},
    {"NothingWritable",
     [](Places& p) {
         nothing_but_the_temporary_folder(p);
         p.tmp = p.scratch / "no-such-folder";
     },
     Went::Nowhere, "Not a directory"},
    {"TheRescueFilesSyncFails",
     [](Places& p) {
         // EIO from fsync on the rescue file alone (tests/shim): what reached it goes again.
         write_bytes(p.rescue, "EARLIER RESCUED\r\n");
         ::chmod(p.rescue.c_str(), 0600);
         p.env = {"LD_PRELOAD=" + std::string(NOVEX_FAULT_SHIM),
                  "NOVEX_FAULT_SHIM=fsync-eio=rescued.txt",
                  "ASAN_OPTIONS=verify_asan_link_order=0"};
     },
     Went::WorkingFolder, "Input/output error",
     [](Places& p) { EXPECT_EQ(read_bytes(p.rescue), "EARLIER RESCUED\r\n"); }},
    {"TheRescueFileLockedByAnotherProgram",
     [](Places& p) {
         // Held for as long as the test runs, as by a recover waiting for a log.
         write_bytes(p.rescue, "");
         ::chmod(p.rescue.c_str(), 0600);
         const int fd = ::open(p.rescue.c_str(), O_WRONLY | O_CLOEXEC);
         struct flock whole {};
         whole.l_type = F_WRLCK;
         whole.l_whence = SEEK_SET;
         if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) p.skip = "no lock";
         // Left open on purpose: closed with the test's process.
     },
     Went::WorkingFolder, "locked by another program",
     [](Places& p) { EXPECT_EQ(read_bytes(p.rescue), ""); }},
};

class RescuePlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(RescuePlaces, TheMessageGoesToTheFirstPlaceThatTakesItAndTheReportSaysWhere) {
    const PlaceCase& c = GetParam();
    Places p;
    c.prepare(p);
    if (!p.skip.empty()) GTEST_SKIP() << p.skip;
    std::vector<std::string> env = {"XDG_STATE_HOME=" + p.state_home, "TMPDIR=" + p.tmp.string()};
    env.insert(env.end(), p.env.begin(), p.env.end());
    PtySession s(noting_modes(p.work.string(), env, p.scratch.path().string()));
    Message m;
    ASSERT_TRUE(type_until(s, m, Stage::Header));
    const pid_t novex = program_pid(s.pid());
    ASSERT_GT(novex, 0);
    kill(novex, SIGTERM);
    EXPECT_EQ(s.wait_exit(20), 1);

    const std::string record = rescued_at(m, Stage::Header);
    const std::string rescue_file = p.state_home + "/novex/rescued.txt";
    std::vector<fs::path> own = own_rescue_files(p.work);
    if (c.went == Went::TemporaryFolder) own = own_rescue_files(p.tmp);
    std::string said;
    if (c.went == Went::RescueFile) {
        EXPECT_TRUE(read_bytes(p.rescue).ends_with(record));
        EXPECT_EQ(mode_of(p.rescue), 0600u);
        said = "Message kept in " + rescue_file;
    } else if (c.went == Went::Nowhere) {
        said = "Message not kept: " + rescue_file + ": " + c.why;
    } else {
        ASSERT_EQ(own.size(), 1u);
        EXPECT_TRUE(well_named(own[0], novex)) << own[0];
        EXPECT_EQ(read_bytes(own[0]), record);
        EXPECT_EQ(mode_of(own[0]), 0600u);
        said = "Message kept in " + fs::canonical(own[0]).string() + ", not in " + rescue_file +
               ": " + c.why;
    }
    EXPECT_TRUE(row_holds(s.screen(), said)) << said;
    if (c.went != Went::WorkingFolder) {
        EXPECT_TRUE(own_rescue_files(p.work).empty());
    }
    if (c.went != Went::TemporaryFolder) {
        EXPECT_TRUE(own_rescue_files(p.tmp).empty());
    }
    EXPECT_EQ(read_bytes(p.scratch / ".stderr"), record);
    EXPECT_EQ(read_bytes(p.work / "NOVEX.TXT"), earlier_log);
    EXPECT_EQ(read_bytes(p.scratch / ".after"), read_bytes(p.scratch / ".before"));
    c.check(p);
}

INSTANTIATE_TEST_SUITE_P(Table, RescuePlaces, ::testing::ValuesIn(place_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A rescue file that is the log, or that breaks the editor's rules, is refused by recover and
// rescued alike with one line: neither file changes. (rescued reads no log, so it lists a
// rescue file that --log names.)
struct ToolCase {
    const char* name;
    std::function<void(Places&)> prepare;
    std::string why;
    bool log_named_as_rescue = false;  // --log names the rescue file itself
};

void PrintTo(const ToolCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string rescued_records = record("7", true) + record("8", true);

const std::vector<ToolCase> tool_cases = {
    {"TheLogNamedAsTheRescueFile", [](Places& p) { write_bytes(p.rescue, rescued_records); },
     "it is the log itself", true},
    {"ALinkToTheLog", [](Places& p) { fs::create_symlink(p.work / "NOVEX.TXT", p.rescue); },
     "not a regular file"},
    {"AHardLinkToTheLog", [](Places& p) { fs::create_hard_link(p.work / "NOVEX.TXT", p.rescue); },
     "it has more than one name (a hard link)"},
    {"AnotherUsersFile",
     [](Places& p) {
         write_bytes(p.rescue, rescued_records);
         give_to_nobody(p, p.rescue);
     },
     "it belongs to another user"},
    {"AFolderOthersCanWrite",
     [](Places& p) {
         write_bytes(p.rescue, rescued_records);
         ::chmod(p.rescue.parent_path().c_str(), 0777);
     },
     "its folder can be written by other users"},
};

class RescueFileRefused : public ::testing::TestWithParam<ToolCase> {};

TEST_P(RescueFileRefused, ByRecoverAndRescuedWithNothingChanged) {
    const ToolCase& c = GetParam();
    Places p;
    write_bytes(p.work / "NOVEX.TXT", record("1", true) + record("2", true));
    c.prepare(p);
    if (!p.skip.empty()) GTEST_SKIP() << p.skip;
    ::chmod(p.rescue.c_str(), 0600);
    const std::string log_before = read_bytes(p.work / "NOVEX.TXT");
    const std::string rescue_before = read_bytes(p.rescue);
    const std::string log =
        c.log_named_as_rescue ? p.rescue.string() : (p.work / "NOVEX.TXT").string();
    const std::string line =
        "novex-log: the rescue file " + p.rescue.string() + " is refused: " + c.why + "\n";
    for (const char* command : {"recover", "rescued"}) {
        if (c.log_named_as_rescue && command == std::string("rescued")) continue;
        const testing::LogRun run = testing::run_novex_log(
            {"--log", log, command}, {"LANG=C.UTF-8", "XDG_STATE_HOME=" + p.state_home});
        EXPECT_EQ(run.status, 2) << command;
        EXPECT_EQ(run.err, line) << command;
        EXPECT_EQ(run.out, "") << command;
        EXPECT_EQ(read_bytes(p.work / "NOVEX.TXT"), log_before) << command;
        EXPECT_EQ(read_bytes(p.rescue), rescue_before) << command;
        EXPECT_FALSE(fs::exists(p.rescue.string() + ".recovering")) << command;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RescueFileRefused, ::testing::ValuesIn(tool_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The rescue file held by a recover that itself waits for the log, which another program keeps
// locked: the editor does not wait on that chain; after two seconds the message goes to a file
// of its own.
TEST(RescueLockChain, ARecoverWaitingForTheLogDoesNotHoldTheMessageUp) {
    Places p;
    write_bytes(p.rescue, "");
    ::chmod(p.rescue.c_str(), 0600);
    const std::string log = (p.work / "NOVEX.TXT").string();
    const int held = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const pid_t recover = ::fork();
    if (recover == 0) {
        ::setenv("XDG_STATE_HOME", p.state_home.c_str(), 1);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(NOVEX_LOG_BIN, NOVEX_LOG_BIN, "--log", log.c_str(), "recover", nullptr);
        ::_exit(127);
    }
    // Until recover holds the rescue file's lock.
    const int probe = ::open(p.rescue.c_str(), O_WRONLY | O_CLOEXEC);
    bool taken = false;
    for (int i = 0; i < 500 && !taken; ++i) {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        taken = ::fcntl(probe, F_OFD_GETLK, &whole) == 0 && whole.l_type != F_UNLCK;
        if (!taken) ::usleep(10000);
    }
    ::close(probe);
    if (!taken) {
        ::kill(recover, SIGKILL);
        ::waitpid(recover, nullptr, 0);
        GTEST_SKIP() << "recover never took the rescue file's lock";
    }

    PtySession s(noting_modes(p.work.string(),
                              {"XDG_STATE_HOME=" + p.state_home, "TMPDIR=" + p.tmp.string()},
                              p.scratch.path().string()));
    Message m;
    ASSERT_TRUE(type_until(s, m, Stage::Header));
    const pid_t novex = program_pid(s.pid());
    ASSERT_GT(novex, 0);
    kill(novex, SIGTERM);
    EXPECT_EQ(s.wait_exit(20), 1);
    const std::vector<fs::path> own = own_rescue_files(p.work);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(read_bytes(own[0]), rescued_at(m, Stage::Header));
    EXPECT_TRUE(row_holds(
        s.screen(), ", not in " + p.state_home + "/novex/rescued.txt: locked by another program"));
    ::kill(recover, SIGKILL);
    ::waitpid(recover, nullptr, 0);
    ::close(held);
}

}  // namespace
}  // namespace novex
