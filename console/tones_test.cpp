// Tones on the virtual clock: what the speaker is told, when, and how long the caller waits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "console/console.h"
#include "console/testing/fakes.h"

namespace novex {
namespace {

using Sound = testing::FakeSpeaker::Sound;

// The console is built from the fakes in `fake`, so `fake` must stay declared first: members are
// constructed in order and destroyed in reverse.
struct ToneTest : ::testing::Test {
    testing::FakeMachine fake;
    Console console{fake.machine()};
    // The reports of an end go to standard output and no closing wait is made.
    void SetUp() override {
        fake.system.out_redirected = true;
        console.start_up();
    }
    Ticks now() const { return fake.clock.t; }
};

::testing::AssertionResult SameSounds(const std::vector<Sound>& actual,
                                      const std::vector<Sound>& expected) {
    auto show = [](const std::vector<Sound>& v) {
        std::string out;
        for (const Sound& s : v)
            out += " {" + std::to_string(s.frequency) + " Hz, " + std::to_string(s.duration) +
                   " ticks, at " + std::to_string(s.at) + "}";
        return out;
    };
    // The sizes are compared first, so the loop never indexes past the end of `expected`; it stops
    // at the first difference.
    bool same = actual.size() == expected.size();
    for (size_t i = 0; same && i < actual.size(); ++i)
        same = actual[i].frequency == expected[i].frequency &&
               std::abs(actual[i].duration - expected[i].duration) < 1e-9 &&
               std::abs(actual[i].at - expected[i].at) < 1e-9;
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "actual:" << show(actual) << "\nexpected:" << show(expected);
}

TEST_F(ToneTest, EachToneFollowsTheOneSoundingAndNoCallWaitsForItsOwn) {
    // The queue is empty, so this tone takes the slot 0..2 and the call returns without sleeping.
    console.play_tone(830, 2);
    EXPECT_EQ(now(), 0.0) << "the first call returns while its tone sounds";

    console.locate(8, 1);
    console.print_text("drawn before the wait", PrintEnd::Stay);
    // The slot 0..2 has begun, so the call presents the screen, sleeps until 2 and drops that
    // slot; 975 Hz then takes 2..3.
    console.play_tone(975, 1);
    EXPECT_EQ(now(), 2.0) << "the second call waits for the end of the sounding tone only";
    EXPECT_EQ(fake.display.last.at(8, 1).ch, 'd') << "the screen is presented before waiting";

    // The caller goes on while 975 Hz sounds (2..3); the next call waits for that tone's end.
    fake.clock.t = 2.5;
    console.play_tone(700, 1);
    EXPECT_EQ(now(), 3.0);

    // Long after the queue has run out, a tone waits for nothing.
    fake.clock.t = 10.0;
    console.play_tone(600, 4);
    EXPECT_EQ(now(), 10.0);

    // The third number is the clock when the speaker was called, which is after the wait: 700 Hz
    // was asked for at 2.5 but handed over at 3.
    EXPECT_TRUE(
        SameSounds(fake.speaker.sounds, {{830, 2, 0}, {975, 1, 2}, {700, 1, 3}, {600, 4, 10}}));
    EXPECT_EQ(fake.speaker.stops, 0);
}

TEST_F(ToneTest, RestIsQueuedAndHoldsTheNextToneLikeATone) {
    // Frequency 0 is within the allowed values and takes a slot like any other, here 0..3, so the
    // speaker receives it too.
    console.play_tone(0, 3);
    console.play_tone(830, 1);
    EXPECT_EQ(now(), 3.0);
    EXPECT_TRUE(SameSounds(fake.speaker.sounds, {{0, 3, 0}, {830, 1, 3}}));
}

TEST_F(ToneTest, DurationZeroSilencesAtOnceAndDropsTheQueue) {
    // The slot runs to 200, so if the silencing call left it queued, the 975 Hz call below would
    // sleep until 200 instead of returning at 5.
    console.play_tone(830, 200);
    fake.clock.t = 5;
    // No break check for a tone of no duration: the set mark waits for the next one.
    fake.keyboard.break_mark = true;
    console.play_tone(440, 0);
    EXPECT_EQ(now(), 5.0);
    EXPECT_EQ(fake.speaker.stops, 1);
    EXPECT_TRUE(fake.keyboard.break_mark);

    // The mark has to be cleared by hand, because the next tone has a duration, makes the break
    // check and would end the program.
    fake.keyboard.break_mark = false;
    console.play_tone(975, 1);
    EXPECT_EQ(now(), 5.0) << "nothing sounds any more, so nothing is waited for";
    EXPECT_TRUE(SameSounds(fake.speaker.sounds, {{830, 200, 0}, {975, 1, 5}}));
}

TEST_F(ToneTest, DurationsRoundToTheNearestTwentySecondOfATick) {
    // The steps are floor(duration * 22 + 0.5). For 2.03 that is floor(45.16) = 45, and for
    // 65535.49 it is floor(1441781.28) = 1441781.
    struct Case {
        double duration;
        double sounded;  // 0: nothing sounds
    } cases[] = {
        {1.0, 1.0},
        {2.03, 45.0 / 22},       // 44.66 steps
        {1.0 / 44, 1.0 / 22},    // half a step rounds up
        {1.0 / 44 - 1e-6, 0.0},  // just under half a step: no step at all
        {0.01, 0.0},
        {65535.49, 1441781.0 / 22},  // the longest duration allowed
    };
    // A new machine for each case starts with an empty queue at time 0, so no earlier tone can
    // delay the one measured.
    for (const Case& c : cases) {
        testing::FakeMachine m;
        Console con{m.machine()};
        con.play_tone(830, c.duration);
        if (c.sounded == 0.0)
            EXPECT_TRUE(m.speaker.sounds.empty()) << c.duration;
        else
            EXPECT_TRUE(SameSounds(m.speaker.sounds, {{830, c.sounded, 0}})) << c.duration;
        // A duration that rounds to no step must not act like an exact 0, which would stop the
        // speaker.
        EXPECT_EQ(m.speaker.stops, 0) << c.duration;
    }
}

TEST_F(ToneTest, DurationOfNoStepNeitherSoundsNorWaits) {
    console.play_tone(830, 2);
    // 0.01 ticks is 0.22 of a step and rounds to none. The call returns before it looks at the
    // queue, so it does not wait for the tone sounding until 2.
    console.play_tone(975, 0.01);
    EXPECT_EQ(now(), 0.0);
    EXPECT_TRUE(SameSounds(fake.speaker.sounds, {{830, 2, 0}}));
    EXPECT_EQ(fake.speaker.stops, 0);
}

TEST_F(ToneTest, BreakMarkEndsTheProgramBeforeTheWait) {
    console.play_tone(830, 2);
    fake.keyboard.break_mark = true;
    // The fake system's exit records the status and throws ProgramExit, which brings control back
    // to the test instead of ending the process.
    EXPECT_THROW(console.play_tone(975, 1), ProgramExit);
    // A break ends the program with status 0, whereas a fatal error, as in the next test, ends it
    // with 1.
    EXPECT_EQ(fake.system.exits, std::vector<int>{0});
    EXPECT_EQ(now(), 0.0) << "the break is acted on before waiting for the sounding tone";
    EXPECT_NE(fake.system.stdout_bytes.find("*Break*"), std::string::npos);
    EXPECT_TRUE(SameSounds(fake.speaker.sounds, {{830, 2, 0}}));
}

TEST_F(ToneTest, ArgumentsOutsideTheirRangesAreIllegalFunctionCalls) {
    // Both ends of the frequency range are allowed, while the duration 65535.5 is itself refused.
    // The case of -440 with duration 0 shows that the arguments are checked before a zero duration
    // silences the speaker.
    struct Case {
        int frequency;
        double duration;
        bool allowed;
    } cases[] = {
        {0, 1, true},
        {37, 1, true},
        {32767, 1, true},
        {440, 65535.49, true},
        {1, 1, false},
        {36, 1, false},
        {32768, 1, false},
        {-1, 1, false},
        {-440, 0, false},
        {440, -0.001, false},
        {440, 65535.5, false},
        {440, 1e9, false},
        {440, std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        testing::FakeMachine m;
        // These machines do not come from the fixture, so the redirection and start-up done in
        // SetUp are repeated for each.
        m.system.out_redirected = true;
        Console con{m.machine()};
        con.start_up();
        const std::string label =
            std::to_string(c.frequency) + " Hz, " + std::to_string(c.duration) + " ticks";
        if (c.allowed) {
            EXPECT_NO_THROW(con.play_tone(c.frequency, c.duration)) << label;
            EXPECT_EQ(m.speaker.sounds.size(), 1u) << label;
            continue;
        }
        EXPECT_THROW(con.play_tone(c.frequency, c.duration), ProgramExit) << label;
        EXPECT_EQ(m.system.exits, std::vector<int>{1}) << label;
        // Searching backwards from position 0 can match only at the very start, so the result 0
        // means that the output begins with this message.
        EXPECT_EQ(m.system.stdout_bytes.rfind("\r\nIllegal function call in module NOVEX93 ", 0),
                  0u)
            << label << ": " << m.system.stdout_bytes;
        EXPECT_TRUE(m.speaker.sounds.empty()) << label;
    }
}

}  // namespace
}  // namespace novex
