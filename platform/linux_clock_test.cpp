#include "platform/linux_clock.h"

#include <gtest/gtest.h>

namespace novex {
namespace {

// A sleep to the converted time must never wake before the clock reads the ticks asked for.
TEST(LinuxClock, TicksConvertToTheFirstNanosecondNotBeforeThem) {
    for (Ticks t : {0.5, 18.0, 1193182.0 / 65536.0 * 2.5, 1e7 + 0.3}) {
        const timespec ts = LinuxClock::to_timespec(t);
        const double seconds = static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
        EXPECT_GE(seconds * ticks_per_second, t * (1 - 1e-15)) << t;
        EXPECT_LE(seconds - t / ticks_per_second, 2e-9) << t;
        EXPECT_LT(ts.tv_nsec, 1000000000L) << t;
    }
    const timespec past = LinuxClock::to_timespec(-5);
    EXPECT_EQ(past.tv_sec, 0);
    EXPECT_EQ(past.tv_nsec, 0);
}

TEST(LinuxClock, SleepsUntilTheClockHasReachedTheTime) {
    LinuxClock clock;
    const Ticks start = clock.now();
    const Ticks target = start + 1;
    clock.sleep_until(target);
    EXPECT_GE(clock.now(), target);
    // A time already past returns at once.
    clock.sleep_until(start);
    EXPECT_GE(clock.now(), target);
}

}  // namespace
}  // namespace novex
