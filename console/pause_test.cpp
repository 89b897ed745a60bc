// Pauses on the virtual clock: their lengths, and the keys and events that end them early.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "console/console.h"
#include "console/testing/fakes.h"

namespace novex {
namespace {

struct PauseTest : ::testing::Test {
    testing::FakeMachine fake;
    Console console{fake.machine()};
    Ticks now() const { return fake.clock.t; }
    std::deque<Key>& buffer() { return fake.keyboard.buffer; }
};

TEST_F(PauseTest, LengthsInTicks) {
    // A pause without a limit is ended here by a key long after any timed pause would be over.
    constexpr Ticks late_key = 1e7;
    struct Case {
        int32_t seconds;
        Ticks ends_at;
    } cases[] = {
        {1, 18},
        {2, 36},
        {3, 55},
        {4, 73},
        {5, 91},
        {10, 182},
        {131071, 18.0 * 131071 + 26214},
        {0, late_key},
        {-1, late_key},
        {131072, late_key},
        {std::numeric_limits<int32_t>::min(), late_key},
        {std::numeric_limits<int32_t>::max(), late_key},
    };
    for (const Case& c : cases) {
        testing::FakeMachine m;
        Console con{m.machine()};
        m.clock.t = 100;
        m.keyboard.press(Key::ascii('k'), 100 + late_key);
        con.pause_seconds(c.seconds);
        EXPECT_EQ(m.clock.t, 100 + c.ends_at) << c.seconds << " s";
    }
}

TEST_F(PauseTest, KeyPressedDuringThePauseEndsItAndStaysBuffered) {
    console.locate(10, 1);
    console.print_text("shown during the pause", PrintEnd::Stay);
    fake.keyboard.press(Key::ascii('a'), 5);
    console.pause_seconds(2);
    EXPECT_EQ(now(), 5.0);
    EXPECT_EQ(fake.display.last.at(10, 1).ch, 's') << "the screen is presented before waiting";
    EXPECT_EQ(buffer(), std::deque<Key>{Key::ascii('a')});
}

TEST_F(PauseTest, KeyTypedBeforeThePauseDoesNotShortenIt) {
    fake.clock.t = 3;
    fake.keyboard.press(Key::ascii('b'), 1);
    console.pause_seconds(1);
    EXPECT_EQ(now(), 21.0);
    EXPECT_EQ(buffer(), std::deque<Key>{Key::ascii('b')});
}

TEST_F(PauseTest, BreakEndsThePauseAndLeavesTheMarkForTheNextCheck) {
    fake.keyboard.event(KeyEvent::Break, 4);
    console.pause_seconds(3);
    EXPECT_EQ(now(), 4.0);
    EXPECT_TRUE(fake.keyboard.break_mark);
    EXPECT_TRUE(fake.system.exits.empty());
}

TEST_F(PauseTest, TerminationOrALostTerminalEndsTheProgram) {
    for (KeyEvent e : {KeyEvent::Terminate, KeyEvent::Hangup}) {
        testing::FakeMachine m;
        Console con{m.machine()};
        m.keyboard.event(e, 7);
        EXPECT_THROW(con.pause_seconds(0), ProgramExit);
        EXPECT_EQ(m.system.exits, std::vector<int>{1});
        EXPECT_EQ(m.clock.t, 7.0);
    }
}

}  // namespace
}  // namespace novex
