#include "platform/terminal/tty_keyboard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "platform/linux_clock.h"
#include "platform/signals.h"

namespace novex {
namespace {

using EK = ExtendedKey;

// The keyboard on the slave side of a pseudo-terminal in raw mode; the test types on the master
// side, as the terminal would.
class TtyKeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(signals::install());
        signals::take_break();
        signals::take_resize();
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        termios raw{};
        tcgetattr(slave_, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        keyboard_ = std::make_unique<TtyKeyboard>(slave_, clock_, KeyDecoder());
    }
    void TearDown() override {
        keyboard_.reset();
        if (master_ >= 0) close(master_);
        close(slave_);
    }

    void type(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Until what was typed has reached the keyboard's side (the pty moves it asynchronously).
    void wait_arrived() {
        pollfd p{slave_, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1);
    }
    // The keyboard has written exactly `expected` to the terminal since the last look (waiting
    // up to 10 s for it).
    void expect_sent(const std::string& expected) {
        std::string out;
        char buf[256];
        while (out.size() < expected.size()) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 10000) != 1) break;
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        EXPECT_EQ(out, expected);
    }
    Key read_one() {
        Key k;
        EXPECT_EQ(keyboard_->read_key(k, clock_.now() + 10 * ticks_per_second), KeyEvent::Key);
        return k;
    }
    // A short deadline that is certain to pass with nothing typed.
    Ticks soon() { return clock_.now() + 2; }

    int master_ = -1;
    int slave_ = -1;
    LinuxClock clock_;
    std::unique_ptr<TtyKeyboard> keyboard_;
};

TEST_F(TtyKeyboardTest, TypedKeysArriveInOrder) {
    type("a\x1b[A\xc3\xa9\r");
    EXPECT_EQ(read_one(), Key::ascii('a'));
    EXPECT_EQ(read_one(), Key::ext(EK::Up));
    EXPECT_EQ(read_one(), Key::ascii(0x82));
    EXPECT_EQ(read_one(), Key::ascii(13));
}

TEST_F(TtyKeyboardTest, LoneEscArrivesAfterItsTimeout) {
    type("\x1b");
    Key k;
    EXPECT_EQ(keyboard_->read_key(k, std::nullopt), KeyEvent::Key);
    EXPECT_EQ(k, Key::ascii(27));
}

TEST_F(TtyKeyboardTest, DeadlinePassesWithoutKeys) {
    const Ticks deadline = soon();
    Key k;
    EXPECT_EQ(keyboard_->read_key(k, deadline), KeyEvent::Timeout);
    EXPECT_GE(clock_.now(), deadline);
    EXPECT_EQ(keyboard_->wait_new_key(soon()), KeyEvent::Timeout);
}

TEST_F(TtyKeyboardTest, KeysTypedBeforeAPauseDoNotEndIt) {
    type("a");
    wait_arrived();
    EXPECT_EQ(keyboard_->wait_new_key(soon()), KeyEvent::Timeout);
    EXPECT_EQ(read_one(), Key::ascii('a'));
}

// A key typed while the pause runs: the resize handler, called from within the pause's wait,
// types it, so that it certainly comes after the pause began.
TEST_F(TtyKeyboardTest, KeyPressedDuringAPauseEndsItAndStays) {
    struct Case {
        const char* name;
        std::string typed;
        bool kept;
    } cases[] = {
        {"a character", "b", true},
        {"Shift alone ends the pause but is no key", "\x1b[57441;2u", false},
    };
    for (const auto& c : cases) {
        type("a");
        wait_arrived();
        winsize ws{};
        ws.ws_row = 30;
        ws.ws_col = 100;
        ioctl(master_, TIOCSWINSZ, &ws);
        int rows = 0, columns = 0;
        keyboard_->set_resize_handler([&](int r, int col) {
            rows = r;
            columns = col;
            type(c.typed);
        });
        raise(SIGWINCH);
        EXPECT_EQ(keyboard_->wait_new_key(std::nullopt), KeyEvent::Key) << c.name;
        EXPECT_EQ(rows, 30);
        EXPECT_EQ(columns, 100);
        keyboard_->set_resize_handler(nullptr);
        EXPECT_EQ(read_one(), Key::ascii('a')) << c.name;
        if (c.kept) {
            EXPECT_EQ(read_one(), Key::ascii('b')) << c.name;
        }
        Key k;
        EXPECT_EQ(keyboard_->read_key(k, soon()), KeyEvent::Timeout) << c.name;
    }
}

TEST_F(TtyKeyboardTest, InterruptWakesAWaitingReadWithBreak) {
    // Whether the signal comes before the wait or during it, the read ends with Break.
    std::thread interrupter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(getpid(), SIGINT);
    });
    Key k;
    const KeyEvent e = keyboard_->read_key(k, std::nullopt);
    interrupter.join();
    EXPECT_EQ(e, KeyEvent::Break);
    EXPECT_TRUE(keyboard_->take_break());
    EXPECT_FALSE(keyboard_->take_break());
    // Reported once: the next wait waits.
    EXPECT_EQ(keyboard_->read_key(k, soon()), KeyEvent::Timeout);
}

TEST_F(TtyKeyboardTest, InterruptEndsAPause) {
    raise(SIGINT);
    EXPECT_EQ(keyboard_->wait_new_key(std::nullopt), KeyEvent::Break);
    EXPECT_TRUE(keyboard_->take_break());
}

TEST_F(TtyKeyboardTest, TerminalsCtrlBreakIsTheBreakMarkNotAKey) {
    type("\x1b[57362;5u");
    Key k;
    EXPECT_EQ(keyboard_->read_key(k, clock_.now() + 10 * ticks_per_second), KeyEvent::Break);
    EXPECT_TRUE(keyboard_->take_break());
    EXPECT_EQ(keyboard_->read_key(k, soon()), KeyEvent::Timeout);
}

TEST_F(TtyKeyboardTest, ModifiersAloneNeverReachTheReader) {
    type(
        "\x1b[57441;2u\x1b[57358u"
        "c");
    EXPECT_EQ(read_one(), Key::ascii('c'));
}

TEST_F(TtyKeyboardTest, ClosedTerminalIsAHangupEveryTime) {
    type("q");
    wait_arrived();
    close(master_);
    master_ = -1;
    Key k;
    // What was typed before the terminal went may or may not be delivered; then the end.
    KeyEvent e = keyboard_->read_key(k, std::nullopt);
    if (e == KeyEvent::Key) e = keyboard_->read_key(k, std::nullopt);
    EXPECT_EQ(e, KeyEvent::Hangup);
    EXPECT_TRUE(keyboard_->termination_requested());
    EXPECT_EQ(keyboard_->read_key(k, std::nullopt), KeyEvent::Hangup);
    EXPECT_EQ(keyboard_->wait_new_key(std::nullopt), KeyEvent::Hangup);
}

TEST_F(TtyKeyboardTest, FlushDropsEverythingTypedAhead) {
    type("ab\x1b");
    wait_arrived();
    EXPECT_EQ(read_one(), Key::ascii('a'));
    keyboard_->flush();
    Key k;
    EXPECT_EQ(keyboard_->read_key(k, soon()), KeyEvent::Timeout);
}

TEST_F(TtyKeyboardTest, ProtocolSwitchedOnWhereTheTerminalAnswers) {
    // The terminal's answer is there before the question: the keyboard reads it after asking.
    type("x\x1b[?0u\x1b[?62;22c");
    wait_arrived();
    EXPECT_TRUE(keyboard_->start_keyboard_protocol());
    expect_sent("\x1b[?u\x1b[c\x1b[>29u");
    EXPECT_EQ(keyboard_->disable_sequence(), "\x1b[<u");
    EXPECT_EQ(read_one(), Key::ascii('x'));  // typed meanwhile, kept

    keyboard_->suspend_keyboard_protocol();
    EXPECT_EQ(keyboard_->disable_sequence(), "");
    keyboard_->resume_keyboard_protocol();
    keyboard_->suspend_keyboard_protocol();
    expect_sent("\x1b[<u\x1b[>29u\x1b[<u");
}

TEST_F(TtyKeyboardTest, ProtocolStaysOffWithoutItsAnswer) {
    struct Case {
        const char* name;
        std::string answer;
    } cases[] = {{"device attributes only", "\x1b[?62;22c"}, {"no answer at all", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.answer.empty()) type(c.answer);
        EXPECT_FALSE(keyboard_->start_keyboard_protocol(2)) << c.name;
        expect_sent("\x1b[?u\x1b[c");
        EXPECT_EQ(keyboard_->disable_sequence(), "") << c.name;
        keyboard_->resume_keyboard_protocol();
        Key k;
        EXPECT_EQ(keyboard_->read_key(k, soon()), KeyEvent::Timeout) << c.name;
    }
}

TEST_F(TtyKeyboardTest, LateAnswerStillSwitchesTheProtocolOn) {
    EXPECT_FALSE(keyboard_->start_keyboard_protocol(2));
    expect_sent("\x1b[?u\x1b[c");
    type("\x1b[?0u\x1b[?62c");
    wait_arrived();
    Key k;
    EXPECT_EQ(keyboard_->read_key(k, soon()), KeyEvent::Timeout);  // the answer is no key
    EXPECT_EQ(keyboard_->disable_sequence(), "\x1b[<u");
    expect_sent("\x1b[>29u");
}

}  // namespace
}  // namespace novex
