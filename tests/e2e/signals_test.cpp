// Signals at every stage of the real program: the menu, the header, the addressee block, the
// review question, the text, while the files are written, inside the DOS shell. SIGTERM and
// SIGHUP end it in order (status 1, the files closed and synced, the terminal's modes as they
// were); SIGINT is Ctrl-Break (the closing wait, status 0), except in the DOS shell, where it
// belongs to the shell; SIGKILL while the files are written leaves the log's earlier records
// as they were. Every case compares the log whole.
//
// The files are caught while being written by a message copy that cannot take them: a FIFO
// whose pipe has room for 700 bytes only, held open by the test and never read. The program
// then waits on its write with the log open and part of the record on its way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/testing/scratch_dir.h"
#include "tests/e2e/reliability_rig.h"

namespace novex {
namespace {

using namespace e2e::reliability;
using e2e::PtySession;
using testing::ScratchDir;

const std::string earlier_log = "EARLIER RECORD ONE\r\nEARLIER RECORD TWO\r\n";
constexpr size_t pipe_room = 700;

struct SignalCase {
    Stage stage;
    int sig;
};

std::string case_name(const SignalCase& c) {
    const int s = c.sig;
    const char* sig = s == SIGTERM  ? "Sigterm"
                      : s == SIGHUP ? "Sighup"
                      : s == SIGINT ? "Sigint"
                                    : "Sigkill";
    return std::string(stage_name(c.stage)) + sig;
}

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << case_name(c);
}

// The bytes of `record` up to the end of the line in which byte `at` stands.
std::string through_line_of(const std::string& record, size_t at) {
    return record.substr(0, record.find("\r\n", at) + 2);
}

// A FIFO as the message copy, with a pipe that has room for `room` bytes more.
struct NarrowFifo {
    int fd = -1;
    NarrowFifo(const std::string& path, size_t room) {
        if (mkfifo(path.c_str(), 0644) != 0) return;
        fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        const int size = fcntl(fd, F_SETPIPE_SZ, 4096);
        const std::string fill(static_cast<size_t>(size) - room, '#');
        if (size < static_cast<int>(room) ||
            write(fd, fill.data(), fill.size()) != static_cast<ssize_t>(fill.size())) {
            close(fd);
            fd = -1;
        }
    }
    // Waits until the program has filled the pipe: it then waits on its next byte.
    bool wait_full(double seconds) const {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        while (std::chrono::steady_clock::now() < until) {
            int waiting = 0;
            if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting >= fcntl(fd, F_GETPIPE_SZ))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    ~NarrowFifo() {
        if (fd >= 0) close(fd);
    }
};

class Signals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Signals, EndInOrderAndKeepTheLog) {
    const auto [stage, sig] = GetParam();
    ScratchDir dir;
    dir.write("NOVEX.TXT", earlier_log);
    Message m;
    std::unique_ptr<NarrowFifo> fifo;
    if (stage == Stage::Writing) {
        m.header[6] = "slow";
        fifo = std::make_unique<NarrowFifo>(dir.file("SLOW"), pipe_room);
        ASSERT_GE(fifo->fd, 0) << "no FIFO with a narrow pipe";
    }
    PtySession s(noting_modes(dir.path()));
    ASSERT_TRUE(type_until(s, m, stage));
    const pid_t novex = program_pid(s.pid());
    ASSERT_GT(novex, 0);
    if (stage == Stage::Writing) {
        const std::string real = std::filesystem::canonical(dir.path()).string();
        ASSERT_TRUE(holds_open(novex, {real + "/SLOW", real + "/NOVEX.TXT"}))
            << "the program never opened both files";
        ASSERT_TRUE(fifo->wait_full(30)) << "the copy never filled its pipe";
    }
    kill(novex, sig);

    // What the log holds at the end: untouched before the files are written; while they are,
    // the earlier records and, for an end in order, the record as far as it had gone.
    const std::string log_record = record("SLOW", true);
    std::string expected_log = earlier_log;
    int expected_status = sig == SIGINT ? 0 : 1;
    if (sig == SIGKILL) {
        expected_status = 128 + SIGKILL;
        // Only the one 512-byte block written out before the copy got stuck reached the disk.
        expected_log += log_record.substr(0, 512);
    } else if (stage == Stage::Writing) {
        // Each record line goes to the log first, then to the copy, which takes 700 bytes.
        expected_log += through_line_of(log_record, pipe_room);
    }

    if (sig == SIGINT && stage == Stage::Shell) {
        // The shell's own Ctrl-C: the program stays; EXIT leads back to the menu.
        s.send("exit\r");
        ASSERT_TRUE(s.wait_for(21, 1, "ENTER YOUR COMMAND: ", 20));
        ASSERT_TRUE(cursor_at(s, 21, 21));
        s.send("x\r");
    } else if (sig == SIGINT && stage == Stage::Writing) {
        // The break waits for the next wait for a key; the stuck copy times out first.
        expected_status = 1;
        ASSERT_TRUE(shows_text(s, "Device timeout in module NOVEX93  at address ", 60));
        ASSERT_TRUE(shows_text(s, "Hit any key to return to system"));
        keys_until_exit(s);
    } else if (sig == SIGINT) {
        ASSERT_TRUE(shows_text(s, "*Break*"));
        ASSERT_TRUE(shows_text(s, "Hit any key to return to system"));
        keys_until_exit(s);
    }
    // 20 seconds: ample for an end, and short of the 30 seconds a stuck device may take.
    EXPECT_EQ(s.wait_exit(20), expected_status);
    EXPECT_EQ(dir.read("NOVEX.TXT"), expected_log);
    if (stage != Stage::Writing) {
        EXPECT_FALSE(dir.exists("42"));
    }
    if (sig != SIGKILL) {
        EXPECT_FALSE(dir.read(".before").empty());
        EXPECT_EQ(dir.read(".after"), dir.read(".before")) << "the terminal's modes";
    }
}

std::vector<SignalCase> all_cases() {
    std::vector<SignalCase> cases;
    for (Stage stage : {Stage::Menu, Stage::Header, Stage::Addressee, Stage::Review, Stage::Text,
                        Stage::Writing, Stage::Shell})
        for (int sig : {SIGTERM, SIGHUP, SIGINT}) cases.push_back({stage, sig});
    cases.push_back({Stage::Writing, SIGKILL});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryStage, Signals, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) { return case_name(info.param); });

}  // namespace
}  // namespace novex
