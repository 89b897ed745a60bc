#include "platform/linux_clock.h"

#include <cerrno>

namespace novex {

Ticks LinuxClock::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9) *
           ticks_per_second;
}

timespec seconds_to_timespec(double seconds) {
    if (!(seconds > 0)) return timespec{0, 0};
    // Far beyond any wait: a year, so that the whole seconds always fit.
    if (seconds > 31536000.0) seconds = 31536000.0;
    auto whole = static_cast<time_t>(seconds);  // rounds down, the length being positive
    const double fraction = (seconds - static_cast<double>(whole)) * 1e9;
    auto nanos = static_cast<long>(fraction);
    if (static_cast<double>(nanos) < fraction) ++nanos;
    if (nanos >= 1000000000L) {
        ++whole;
        nanos -= 1000000000L;
    }
    return timespec{whole, nanos};
}

timespec LinuxClock::to_timespec(Ticks t) {
    return seconds_to_timespec(t / ticks_per_second);
}

void LinuxClock::sleep_until(Ticks t) {
    const timespec until = to_timespec(t);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace novex
