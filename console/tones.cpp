// Tones on the speaker, queued behind one another.
//
// The speaker sounds the queue in the background; the console keeps its own schedule of the same
// tones (`tones_`, in clock ticks) so that it knows, without asking the speaker, whether a tone
// is sounding at the moment of a call and when it ends. The caller waits only for a tone that has
// already begun: a tone that merely waits in the queue never holds it.
#include <cmath>

#include "console/console.h"

namespace novex {

namespace {

// Durations count in steps of 1/22 clock tick.
constexpr double steps_per_tick = 22.0;

constexpr int lowest_frequency = 37;
constexpr int highest_frequency = 32767;
constexpr double longest_duration = 65535.5;  // ticks, not included

bool frequency_allowed(int frequency) {
    return frequency == 0 || (frequency >= lowest_frequency && frequency <= highest_frequency);
}

// Written so that a NaN duration is refused as well.
bool duration_allowed(double duration) {
    return duration >= 0.0 && duration < longest_duration;
}

}  // namespace

void Console::play_tone(int frequency, double duration, Where where) {
    if (!frequency_allowed(frequency) || !duration_allowed(duration))
        report_fatal_error(ErrorCode::IllegalFunctionCall, where);
    if (duration == 0.0) {
        stop_tones();
        return;
    }
    break_check();

    const double steps = std::floor(duration * steps_per_tick + 0.5);
    if (steps == 0.0) return;
    const Ticks length = steps / steps_per_tick;

    Clock& clock = machine_.clock;
    Ticks now = clock.now();
    while (!tones_.empty() && tones_.front().end <= now) tones_.pop_front();
    if (!tones_.empty() && tones_.front().start <= now) {
        // An earlier tone is sounding: the caller waits for its end, and only for that one.
        const Ticks end = tones_.front().end;
        present();
        clock.sleep_until(end);
        now = clock.now();
        while (!tones_.empty() && tones_.front().end <= now) tones_.pop_front();
    }

    const Ticks start = tones_.empty() ? now : tones_.back().end;
    tones_.push_back(ToneSlot{start, start + length});
    machine_.speaker.sound(frequency, length);
}

void Console::stop_tones() {
    machine_.speaker.stop();
    tones_.clear();
}

}  // namespace novex
