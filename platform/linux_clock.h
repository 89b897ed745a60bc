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

}  // namespace novex
