// The system clock of the PC on Linux: CLOCK_MONOTONIC counted in clock ticks
// (1193182 / 65536 a second), never set back, unaffected by changes of the time of day.
#pragma once

#include <time.h>

#include "platform/machine.h"

namespace novex {

class LinuxClock : public Clock {
  public:
    Ticks now() override;
    // Sleeps until the clock reads `t` (at once when it already does), whatever signals arrive
    // meanwhile.
    void sleep_until(Ticks t) override;

    // The monotonic time at which the clock reads `t`.
    static timespec to_timespec(Ticks t);
};

// A length of `seconds` as a timespec, rounded up to the whole nanosecond (so that a wait for it
// never ends early); zero when it is not positive. Integer arithmetic only, so that the program
// needs no maths library for it.
timespec seconds_to_timespec(double seconds);

}  // namespace novex
