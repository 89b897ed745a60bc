// The interpreter's command lines, run in a temporary folder: built-ins, redirection, names found
// in any case, DOS's messages, and lines handed to /bin/sh.
#include "shell/interpreter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files/file_lock.h"
#include "platform/testing/scratch_dir.h"
#include "shell/dos_directory.h"
#include "shell/file_commands.h"
#include "shell/terminal_text.h"
#include "tests/cups/cups_scheduler.h"

namespace novex::shell {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;  // of the last line
};

struct InterpreterTest : ::testing::Test {
    testing::ScratchDir scratch;
    const fs::path dir = scratch.path();

    // Carries out the lines, one after another, in a process of their own whose working
    // directory is the folder and whose output and errors go to files.
    Outcome run(const std::vector<std::string>& lines, const std::string& input = "") {
        const fs::path out = dir / ".out", err = dir / ".err", in = dir / ".in";
        write_file(in, input);
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(99);
            dup2(open(in.c_str(), O_RDONLY), 0);
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            Interpreter interpreter;
            int status = 0;
            if (lines.empty()) status = interpreter.run_interactive();
            for (const std::string& line : lines) status = interpreter.run_line(line);
            _exit(status);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        Outcome r{read_file(out), read_file(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
        fs::remove(out);
        fs::remove(err);
        fs::remove(in);
        return r;
    }
};

TEST_F(InterpreterTest, TypeCopiesTheBytesUpToTheEndOfFileMarkWhenNotOnATerminal) {
    write_file(dir / "NOVEX.TXT",
               "LINE 1\r\n\x82\xc9\xcd\r\n\x1a"
               "after the mark");
    const Outcome r = run({"type novex.txt"});
    EXPECT_EQ(r.out, "LINE 1\r\n\x82\xc9\xcd\r\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(InterpreterTest, MessagesFollowDosWording) {
    fs::create_directory(dir / "sub");
    struct Case {
        std::string line;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"type help.txt", "File not found\r\n"},
        {"type", "Required parameter missing\r\n"},
        {"type a b", "Too many parameters - b\r\n"},
        {"type sub", "Access denied\r\n"},
        {"cd nowhere", "Invalid directory\r\n"},
        {"cd d:\\", "Invalid drive specification\r\n"},
        {"sort < missing.txt", "File not found\r\n"},
        {"echo x > nodir\\file.txt", "File creation error\r\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run({c.line});
        EXPECT_EQ(r.err, c.message) << c.line;
        EXPECT_EQ(r.out, "") << c.line;
        EXPECT_EQ(r.status, 1) << c.line;
    }
}

TEST_F(InterpreterTest, EchoAndVerWriteDosLines) {
    const Outcome r = run({"echo", "echo hello  world", "ECHO.", "echo off", "echo", "ver"});
    EXPECT_EQ(
        r.out,
        "ECHO is on\r\nhello  world\r\n\r\nECHO is off\r\n\r\nNOVEX-COMMAND Version 2.93\r\n");
}

TEST_F(InterpreterTest, RedirectionMakesUpperCaseFilesAppendsAndFindsNamesInAnyCase) {
    write_file(dir / "Mixed.Txt", "mixed\r\n");
    const Outcome r =
        run({"echo first > out.txt", "echo second >> OUT.txt", "type mixed.txt >> out.TXT",
             "echo gone > nul", "type MIXED.TXT > NUL.EXT"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "OUT.TXT"), "first\r\nsecond\r\nmixed\r\n");
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
    EXPECT_FALSE(fs::exists(dir / "nul"));
    EXPECT_FALSE(fs::exists(dir / "NUL"));
}

TEST_F(InterpreterTest, OtherLinesGoToShWithTheRedirections) {
    write_file(dir / "IN.TXT", "b\na\n");
    const Outcome r =
        run({"sort < in.txt > sorted.txt", "printf 'x%sy' 1 | tr x z", "sh -c 'exit 3'"});
    EXPECT_EQ(read_file(dir / "SORTED.TXT"), "a\nb\n");
    EXPECT_EQ(r.out, "z1y");
    EXPECT_EQ(r.status, 3);
}

TEST_F(InterpreterTest, CdChangesTheDirectoryFoundInAnyCaseAndPrintsItDosStyle) {
    fs::create_directory(dir / "Sub");
    const Outcome r = run({"cd sub", "cd", "echo here > f.txt", "cd..", "cd"});
    const std::string dos = dos_directory(fs::canonical(dir).string());
    EXPECT_EQ(r.out, dos + "\\SUB\r\n" + dos + "\r\n");
    EXPECT_TRUE(fs::exists(dir / "Sub" / "F.TXT"));
    EXPECT_EQ(dos_directory("/"), "C:\\");
    EXPECT_EQ(dos_directory("/home/op/Msgs"), "C:\\HOME\\OP\\MSGS");
}

TEST_F(InterpreterTest, InteractiveShellPromptsAndEndsAtExitInAnyCase) {
    const Outcome r = run({}, "echo hi\n\ncls\nExIt\necho never\n");
    const std::string prompt = dos_directory(fs::canonical(dir).string()) + ">";
    EXPECT_EQ(r.out,
              prompt + "hi\r\n\r\n" + prompt + prompt + "\x1b[37;40m\x1b[2J\x1b[H\x1b[0m" + prompt);
    EXPECT_EQ(r.status, 0);
}

// The interactive shell on a terminal: it echoes what is typed itself, Backspace takes back a
// character, a cursor key's sequence is swallowed, and nothing past EXIT's Enter is read.
TEST_F(InterpreterTest, OnATerminalThePromptEchoesEditsAndLeavesWhatFollowsExitUnread) {
    int master = -1;
    termios cooked{};
    cfmakeraw(&cooked);
    cooked.c_iflag |= ICRNL;
    cooked.c_oflag |= OPOST;  // no ONLCR: the bytes as the shell writes them
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_cc[VERASE] = 0x7f;
    cooked.c_cc[VINTR] = 3;
    cooked.c_cc[VEOF] = 4;
    cooked.c_cc[VMIN] = 1;
    const pid_t pid = forkpty(&master, nullptr, &cooked, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(99);
        Interpreter interpreter;
        interpreter.run_interactive();
        // What the shell left unread is still there, the rest of the line with it.
        char left[16] = {};
        termios t{};
        tcgetattr(0, &t);
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        tcsetattr(0, TCSANOW, &t);
        const ssize_t n = read(0, left, sizeof left - 1);
        const std::string rest = n > 0 ? std::string(left, static_cast<size_t>(n)) : "";
        (void)!write(1, ("[" + rest + "]").data(), rest.size() + 2);
        _exit(0);
    }
    const std::string prompt = dos_directory(fs::canonical(dir).string()) + ">";
    std::string seen;
    const auto read_until = [&](const std::string& text) {
        for (int i = 0; i < 200 && seen.find(text) == std::string::npos; ++i) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[256];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, static_cast<size_t>(n));
        }
        return seen.find(text) != std::string::npos;
    };
    ASSERT_TRUE(read_until(prompt));
    const std::string keys =
        "echo ab\x7f"
        "c\x1b[Dd\rEXIT\rleft";
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    EXPECT_TRUE(read_until("]")) << seen;
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_EQ(seen, prompt + "echo ab\b \bcd\r\nacd\r\n\r\n" + prompt + "EXIT\r\n[left]");
}

// The file commands, each beside DOS's listing or its files whole afterwards.
struct FileCommandsTest : InterpreterTest {
    // A file with its bytes and a fixed change time (local time, so that the listing shows it).
    void make(const fs::path& p, const std::string& bytes, int month, int day, int hour,
              int minute) {
        write_file(p, bytes);
        stamp(p, month, day, hour, minute);
    }
    void stamp(const fs::path& p, int month, int day, int hour, int minute) {
        tm t{};
        t.tm_year = 126;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_isdst = -1;
        const timespec times[2] = {{mktime(&t), 0}, {mktime(&t), 0}};
        utimensat(AT_FDCWD, p.c_str(), times, 0);
    }
    std::string dos() const { return dos_directory(fs::canonical(dir).string()); }
    // The listing without its last line, the free bytes, which the file system decides.
    static std::string without_free_line(const std::string& out) {
        const size_t cut = out.rfind("\r\n", out.size() - 3);
        EXPECT_NE(out.find(" bytes free\r\n", cut), std::string::npos) << out;
        return out.substr(0, cut + 2);
    }
};

TEST_F(FileCommandsTest, DirListsNamesSizesDatesAndTotalsInDosColumnsAndWide) {
    const fs::path station = dir / "Top" / "Station";
    fs::create_directories(station / "Logs");
    make(station / "NOVEX.TXT", std::string(1234, 'x'), 3, 5, 18, 30);
    make(station / "help.txt", "help\r\n", 12, 21, 9, 5);
    make(station / "42", "", 1, 2, 0, 0);
    make(station / "Messages.Log", "73", 1, 2, 0, 0);
    make(station / "a long name.text", std::string(1048576, 'y'), 7, 4, 12, 0);
    make(station / ".hidden", "never listed", 7, 4, 12, 0);
    make(station / "Logs" / "OLD.TXT", "old", 2, 28, 23, 59);
    stamp(station / "Logs", 6, 1, 10, 0);
    stamp(station, 5, 31, 6, 22);
    stamp(dir / "Top", 4, 30, 13, 45);

    const Outcome all = run({"cd top\\station", "dir"});
    EXPECT_EQ(all.err, "");
    EXPECT_EQ(all.status, 0);
    const std::string head =
        "\r\n Volume in drive C has no label\r\n Directory of " + dos() + "\\TOP\\STATION";
    EXPECT_EQ(without_free_line(all.out), head + "\r\n\r\n" +
                                              ".            <DIR>         05-31-26   6:22a\r\n"
                                              "..           <DIR>         04-30-26   1:45p\r\n"
                                              "42                       0 01-02-26  12:00a\r\n"
                                              "a long name.text      1,048,576 07-04-26  12:00p\r\n"
                                              "HELP     TXT             6 12-21-26   9:05a\r\n"
                                              "LOGS         <DIR>         06-01-26  10:00a\r\n"
                                              "MESSAGES LOG             2 01-02-26  12:00a\r\n"
                                              "NOVEX    TXT         1,234 03-05-26   6:30p\r\n"
                                              "        5 file(s)      1,049,818 bytes\r\n");

    const Outcome some = run({"cd top\\station", "DIR logs\\*.t?t", "dir *.txt /w", "dir novex"});
    EXPECT_EQ(some.err, "");
    EXPECT_EQ(some.status, 0);
    std::vector<std::string> listings;
    for (size_t at = 0, end; (end = some.out.find("bytes free\r\n", at)) != std::string::npos;
         at = end + 12)
        listings.push_back(without_free_line(some.out.substr(at, end + 12 - at)));
    EXPECT_EQ(listings, (std::vector<std::string>{
                            head + "\\LOGS\r\n\r\n"
                                   "OLD      TXT             3 02-28-26  11:59p\r\n"
                                   "        1 file(s)              3 bytes\r\n",
                            head + "\r\n\r\n"
                                   "HELP.TXT        NOVEX.TXT       \r\n"
                                   "        2 file(s)          1,240 bytes\r\n",
                            head + "\r\n\r\n"
                                   "NOVEX    TXT         1,234 03-05-26   6:30p\r\n"
                                   "        1 file(s)          1,234 bytes\r\n",
                        }));
}

TEST_F(FileCommandsTest, CopyRenDelMdRdLeaveTheFilesAsDosWould) {
    write_file(dir / "Help.Txt", "help text\r\n");
    write_file(dir / "BYE.NOW", "73\r\n");
    const Outcome r =
        run({"md msgs", "copy help.txt msgs", "copy bye.now msgs\\bye.bak", "copy *.txt joined.txt",
             "ren msgs\\*.bak *.OLD", "del help.txt", "copy bye.now con", "copy *.now nul",
             "md empty", "rd empty", "erase joined.*"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "        1 file(s) copied\r\n"
              "        1 file(s) copied\r\n"
              "Help.Txt\r\n"
              "        1 file(s) copied\r\n"
              "73\r\n"
              "        1 file(s) copied\r\n"
              "BYE.NOW\r\n"
              "        1 file(s) copied\r\n");
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        left.push_back(fs::relative(e.path(), dir).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"BYE.NOW", "MSGS", "MSGS/BYE.OLD", "MSGS/Help.Txt"}));
    EXPECT_EQ(read_file(dir / "MSGS" / "Help.Txt"), "help text\r\n");
    EXPECT_EQ(read_file(dir / "MSGS" / "BYE.OLD"), "73\r\n");
}

// A file that a writer of this system holds locked (an editor writing its record into the log)
// is neither replaced, removed nor renamed: "Access denied", as under DOS file sharing, and the
// same commands go through once it is let go.
TEST_F(FileCommandsTest, CopyDelAndRenRefuseAFileThatAWriterHolds) {
    write_file(dir / "NOVEX.TXT", "the log\r\n");
    write_file(dir / "OTHER", "other\r\n");
    const int held = open((dir / "NOVEX.TXT").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(lock_file(held, 0).state, LockState::Locked);
    const std::vector<std::string> lines = {"copy other novex.txt", "del novex.txt",
                                            "ren novex.txt renamed.txt", "copy o* novex.txt"};
    for (const std::string& line : lines) {
        const Outcome r = run({line});
        EXPECT_EQ(r.err, "Access denied\r\n") << line;
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_EQ(read_file(dir / "NOVEX.TXT"), "the log\r\n") << line;
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"NOVEX.TXT", "OTHER"}));
    unlock_file(held);
    close(held);
    const Outcome r = run({"copy other novex.txt", "ren novex.txt renamed.txt", "del renamed.txt"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(dir / "NOVEX.TXT"));
    EXPECT_FALSE(fs::exists(dir / "RENAMED.TXT"));
}

// COPY to CON on a terminal shows the file as TYPE does: its control codes as symbols.
TEST_F(FileCommandsTest, CopyToConOnATerminalShowsTheFileAsTypeDoes) {
    const std::string bytes = "A\x1b[2J\x1b]0;title\aB\r\n";
    write_file(dir / "F", bytes);
    std::string written;
    FileCommandIo io;
    io.write = [&written](const std::string& s) {
        written += s;
        return true;
    };
    io.message = [&written](const std::string& s) { written += "message: " + s; };
    io.ask = [](const std::string&) { return std::optional<std::string>(); };
    io.interrupted = [] { return false; };
    io.terminal = true;
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    EXPECT_EQ(copy_command("F CON", io), 0);
    fs::current_path(before);
    TerminalText type;
    EXPECT_EQ(written, type.convert(bytes) + type.finish() + "        1 file(s) copied\r\n");
    EXPECT_EQ(written.find('\x1b'), std::string::npos);
}

TEST_F(FileCommandsTest, DelOfEveryFileAsksFirst) {
    write_file(dir / "NOVEX.TXT", "log");
    write_file(dir / "42", "copy");
    Outcome r = run({}, "del *.*\nn\nexit\n");
    EXPECT_NE(r.err.find("All files in directory will be deleted!\r\nAre you sure (Y/N)?"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "NOVEX.TXT"));
    r = run({}, "del .\ny\nexit\n");
    EXPECT_FALSE(fs::exists(dir / "NOVEX.TXT"));
    EXPECT_FALSE(fs::exists(dir / "42"));
}

TEST_F(FileCommandsTest, EachCommandsErrorsInDosWording) {
    fs::create_directory(dir / "full");
    write_file(dir / "full" / "F", "f");
    write_file(dir / "A.TXT", "a");
    write_file(dir / "B.TXT", "b");
    const std::string rd_failed = "Invalid path, not directory,\r\nor directory not empty\r\n";
    struct Case {
        std::string line, err, out;
    };
    const std::vector<Case> cases = {
        {"dir *.xyz", "File not found\r\n", ""},
        {"dir nowhere\\*.*", "Path not found\r\n", ""},
        {"dir a b", "Too many parameters - b\r\n", ""},
        {"dir d:\\", "Invalid drive specification\r\n", ""},
        {"dir /p", "Invalid switch - /P\r\n", ""},
        {"del /q a.txt", "Invalid switch - /Q\r\n", ""},
        {"copy", "Required parameter missing\r\n", ""},
        {"copy missing.txt x", "File not found\r\n", "        0 file(s) copied\r\n"},
        {"copy a.txt A.TXT", "File cannot be copied onto itself\r\n",
         "        0 file(s) copied\r\n"},
        {"copy a.txt nodir\\x", "File creation error\r\n", "        0 file(s) copied\r\n"},
        {"copy prn x", "Access denied\r\n", ""},
        {"del", "Required parameter missing\r\n", ""},
        {"del *.xyz", "File not found\r\n", ""},
        {"del prn", "Access denied\r\n", ""},
        {"ren a.txt b.txt", "Duplicate file name or file not found\r\n", ""},
        {"ren missing c.txt", "Duplicate file name or file not found\r\n", ""},
        {"ren a.txt full\\c.txt", "Invalid parameter\r\n", ""},
        {"ren a.txt", "Required parameter missing\r\n", ""},
        {"md full", "Unable to create directory\r\n", ""},
        {"md nodir\\sub", "Unable to create directory\r\n", ""},
        {"rd full", rd_failed, ""},
        {"rd a.txt", rd_failed, ""},
        {"rd nowhere", rd_failed, ""},
        {"rd .", "Attempt to remove current directory - .\r\n", ""},
    };
    for (const Case& c : cases) {
        const Outcome r = run({c.line});
        EXPECT_EQ(r.err, c.err) << c.line;
        EXPECT_EQ(r.out.substr(
                      r.out.find("\r\n\r\n") == std::string::npos ? 0 : r.out.find("\r\n\r\n") + 4),
                  c.out)
            << c.line;
        EXPECT_EQ(r.status, 1) << c.line;
    }
    EXPECT_EQ(read_file(dir / "A.TXT"), "a");
    EXPECT_EQ(read_file(dir / "B.TXT"), "b");
    EXPECT_EQ(read_file(dir / "full" / "F"), "f");
}

TEST_F(FileCommandsTest, CopyToPrnPrintsTheFileThroughTheSpooler) {
    testing::CupsScheduler cups(dir / "cups");
    if (!cups.running()) GTEST_SKIP() << cups.failure();
    cups.export_environment();
    write_file(dir / "NOVEX.TXT", "NR 42 R HXG\r\n\x82\xc9\r\n");
    const Outcome r = run({"copy novex.txt prn"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "        1 file(s) copied\r\n");
    const std::vector<std::string> jobs = cups.wait_for_jobs(1, 30);
    ASSERT_EQ(jobs.size(), 1u) << cups.log();
    EXPECT_EQ(jobs[0], "NR 42 R HXG\r\n\x82\xc9\r\n");
}

TEST_F(InterpreterTest, HelpListsTheBuiltInCommands) {
    const Outcome r = run({"help"});
    EXPECT_EQ(r.out, builtin_help());
    const std::string lines = "\n" + r.out;
    for (const char* word : {"CD ", "CLS ", "COPY ", "DEL ", "DIR ", "ECHO ", "EXIT ", "HELP ",
                             "MD ", "RD ", "REN ", "TYPE ", "VER "})
        EXPECT_NE(lines.find(std::string("\n") + word), std::string::npos) << word;
}

}  // namespace
}  // namespace novex::shell
