#include "platform/linux_clock.h"

#include <cerrno>
#include <cmath>

namespace novex {

Ticks LinuxClock::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9) *
           ticks_per_second;
}

timespec LinuxClock::to_timespec(Ticks t) {
    if (!(t > 0)) return timespec{0, 0};
    const double seconds = t / ticks_per_second;
    double whole = std::floor(seconds);
    auto nanos = static_cast<long>(std::ceil((seconds - whole) * 1e9));
    if (nanos >= 1000000000L) {
        whole += 1;
        nanos -= 1000000000L;
    }
    return timespec{static_cast<time_t>(whole), nanos};
}

void LinuxClock::sleep_until(Ticks t) {
    const timespec until = to_timespec(t);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace novex
