// Timed pauses that a key press ends early.
#include <cstdint>
#include <optional>

#include "console/console.h"

namespace novex {

namespace {

constexpr int32_t longest_timed_pause = 131071;  // seconds; beyond it a pause has no limit

// 18.2 ticks a second, kept in whole ticks: a remainder of 3 or 4 fifths adds one tick.
std::optional<Ticks> pause_length(int32_t seconds) {
    if (seconds < 1 || seconds > longest_timed_pause) return std::nullopt;
    const int64_t n = seconds;
    return static_cast<Ticks>(18 * n + (n + 2) / 5);
}

}  // namespace

void Console::pause_seconds(int32_t seconds) {
    present();
    if (machine_.keyboard.termination_requested()) end_by_signal();
    const std::optional<Ticks> length = pause_length(seconds);
    std::optional<Ticks> deadline;
    if (length) deadline = machine_.clock.now() + *length;

    // A Break ends the pause like a key; its mark stays set for the next break check.
    switch (machine_.keyboard.wait_new_key(deadline)) {
        case KeyEvent::Key:
        case KeyEvent::Timeout:
        case KeyEvent::Break:
            return;
        case KeyEvent::Terminate:
        case KeyEvent::Hangup:
            end_by_signal();
    }
}

}  // namespace novex
