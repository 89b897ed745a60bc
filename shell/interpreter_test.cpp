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

#include "platform/testing/scratch_dir.h"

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

}  // namespace
}  // namespace novex::shell
