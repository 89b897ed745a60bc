// Tones on the default ALSA playback device: square waves written as 16-bit mono samples.
//
// The device stays open for the program's life. A run of tones is written as one stream, each
// tone as many frames as its share of the run's total length, so that tones follow each other
// without a gap and the run's length is exact. The buffer is kept short (about 40 ms), so a tone
// starts soon after it is queued and stop() is heard at once. When the queue runs empty, the
// thread waits until the device has nearly played what it holds; a tone queued by then joins the
// run without a break, else a period of silence is written and the stream drained, so the last
// tone is neither cut nor left to an underrun. The device never plays while nothing sounds.
//
// alsa-lib is loaded with dlopen() when a sound device is first asked for, not linked: where no
// sound device is used, the program does not carry the library's half a megabyte.
#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/sound/speaker.h"
#include "platform/sound/speaker_queue.h"

namespace novex {

namespace {

constexpr unsigned wanted_rate = 48000;
constexpr unsigned buffer_microseconds = 40000;
constexpr unsigned period_microseconds = 10000;
// Every run begins with this many periods of silence. The caller learns that a tone has ended
// from its own clock, not from the device, and queues the next one at that moment; the lead
// keeps the device that much behind the caller, so that the next tone still finds the run going
// and joins it without a gap.
constexpr int lead_periods = 2;
// A quarter of full scale: a square wave is loud.
constexpr int16_t amplitude = 8192;

// The functions of alsa-lib used here, looked up by name in the library loaded at run time.
#define NOVEX_ALSA_FUNCTIONS(X)               \
    X(snd_lib_error_set_handler)              \
    X(snd_pcm_open)                           \
    X(snd_pcm_nonblock)                       \
    X(snd_pcm_close)                          \
    X(snd_pcm_drop)                           \
    X(snd_pcm_drain)                          \
    X(snd_pcm_delay)                          \
    X(snd_pcm_writei)                         \
    X(snd_pcm_recover)                        \
    X(snd_pcm_prepare)                        \
    X(snd_pcm_get_params)                     \
    X(snd_pcm_hw_params_malloc)               \
    X(snd_pcm_hw_params_free)                 \
    X(snd_pcm_hw_params_any)                  \
    X(snd_pcm_hw_params_set_access)           \
    X(snd_pcm_hw_params_set_format)           \
    X(snd_pcm_hw_params_set_channels)         \
    X(snd_pcm_hw_params_set_rate_near)        \
    X(snd_pcm_hw_params_set_buffer_time_near) \
    X(snd_pcm_hw_params_set_period_time_near) \
    X(snd_pcm_hw_params)                      \
    X(snd_pcm_sw_params_malloc)               \
    X(snd_pcm_sw_params_free)                 \
    X(snd_pcm_sw_params_current)              \
    X(snd_pcm_sw_params_set_start_threshold)  \
    X(snd_pcm_sw_params_set_avail_min)        \
    X(snd_pcm_sw_params)

struct AlsaLibrary {
#define NOVEX_ALSA_MEMBER(name) decltype(&::name) name = nullptr;
    NOVEX_ALSA_FUNCTIONS(NOVEX_ALSA_MEMBER)
#undef NOVEX_ALSA_MEMBER
};

// alsa-lib, loaded on first use and kept for the program's life; nullptr when it is not
// installed or lacks a function.
const AlsaLibrary* load_alsa() {
    static const AlsaLibrary* const loaded = []() -> const AlsaLibrary* {
        void* handle = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return nullptr;
        static AlsaLibrary library;
        bool complete = true;
#define NOVEX_ALSA_LOOKUP(name)                                                      \
    library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name)); \
    complete = complete && library.name != nullptr;
        NOVEX_ALSA_FUNCTIONS(NOVEX_ALSA_LOOKUP)
#undef NOVEX_ALSA_LOOKUP
        return complete ? &library : nullptr;
    }();
    return loaded;
}

// Only called once load_alsa() has succeeded.
const AlsaLibrary& alsa() {
    return *load_alsa();
}

// alsa-lib writes its complaints to standard error, which is the terminal.
void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}

class AlsaOutput final : public ToneOutput {
  public:
    AlsaOutput(snd_pcm_t* pcm, unsigned rate, snd_pcm_uframes_t period)
        : pcm_(pcm), rate_(rate), period_(period), chunk_(period) {}
    ~AlsaOutput() override {
        alsa().snd_pcm_drop(pcm_);
        alsa().snd_pcm_close(pcm_);
    }

    void play(int frequency, Ticks duration, ToneControl& control) override {
        run_ticks_ += duration;
        const auto run_end = static_cast<int64_t>(run_ticks_ / ticks_per_second * rate_ + 0.5);
        // A tone the sample rate cannot carry is written as silence of its length.
        const double step =
            frequency > 0 && 2.0 * frequency < rate_ ? static_cast<double>(frequency) / rate_ : 0.0;
        double phase = 0.0;
        if (run_frames_ == 0) {
            run_start_ = std::chrono::steady_clock::now();
            std::fill(chunk_.begin(), chunk_.end(), int16_t{0});
            for (int i = 0; i < lead_periods; ++i) write(period_);
        }
        while (run_frames_ < run_end && !control.stopped() && !failed_) {
            const auto n = static_cast<size_t>(
                std::min<int64_t>(run_end - run_frames_, static_cast<int64_t>(period_)));
            for (size_t i = 0; i < n; ++i) {
                if (step == 0.0) {
                    chunk_[i] = 0;
                    continue;
                }
                chunk_[i] = phase < 0.5 ? amplitude : static_cast<int16_t>(-amplitude);
                phase += step;
                if (phase >= 1.0) phase -= 1.0;
            }
            write(n);
            run_frames_ += static_cast<int64_t>(n);
        }
    }

    bool finish(ToneControl& control) override {
        if (!failed_) {
            // The run has nearly sounded when the device has played what it holds and the run's
            // own length has passed (a device may report no delay at all).
            const auto now = std::chrono::steady_clock::now();
            snd_pcm_sframes_t held = 0;
            if (alsa().snd_pcm_delay(pcm_, &held) < 0 || held < 0) held = 0;
            const auto lead =
                frames_duration(lead_periods * static_cast<snd_pcm_sframes_t>(period_));
            auto until = std::max(now + frames_duration(held),
                                  run_start_ + lead + tick_duration(run_ticks_));
            until -= frames_duration(static_cast<snd_pcm_sframes_t>(period_));
            if (until > now && !control.wait_until(until, true)) return false;
            std::fill(chunk_.begin(), chunk_.end(), int16_t{0});
            write(period_);
            if (!failed_) alsa().snd_pcm_drain(pcm_);
        }
        restart();
        return true;
    }

    void silence() override {
        if (!failed_) alsa().snd_pcm_drop(pcm_);
        restart();
    }

  private:
    std::chrono::steady_clock::duration frames_duration(snd_pcm_sframes_t frames) const {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(static_cast<double>(frames) / rate_));
    }

    // Writes the first n frames of the chunk, recovering from an underrun or a suspend. A device
    // that fails otherwise is given up: the tones go on silently, with the queue's timing.
    void write(size_t n) {
        const int16_t* frames = chunk_.data();
        while (n > 0 && !failed_) {
            snd_pcm_sframes_t done = alsa().snd_pcm_writei(pcm_, frames, n);
            if (done < 0) {
                if (alsa().snd_pcm_recover(pcm_, static_cast<int>(done), 1) < 0) failed_ = true;
                continue;
            }
            frames += done;
            n -= static_cast<size_t>(done);
        }
    }

    // Ready for the next run, from an empty buffer.
    void restart() {
        if (!failed_ && alsa().snd_pcm_prepare(pcm_) < 0) failed_ = true;
        run_ticks_ = 0;
        run_frames_ = 0;
    }

    snd_pcm_t* pcm_;
    unsigned rate_;
    snd_pcm_uframes_t period_;
    std::vector<int16_t> chunk_;
    std::chrono::steady_clock::time_point run_start_;  // the run's first frame written
    Ticks run_ticks_ = 0;                              // length of the run so far
    int64_t run_frames_ = 0;                           // frames of the run written so far
    bool failed_ = false;
};

// Sets the device up for 16-bit mono at about 48 kHz with a short buffer; false when it refuses.
bool set_up(snd_pcm_t* pcm, unsigned& rate, snd_pcm_uframes_t& period) {
    snd_pcm_hw_params_t* hw = nullptr;
    if (alsa().snd_pcm_hw_params_malloc(&hw) < 0) return false;
    const std::unique_ptr<snd_pcm_hw_params_t, void (*)(snd_pcm_hw_params_t*)> hw_held(
        hw, alsa().snd_pcm_hw_params_free);
    unsigned buffer_time = buffer_microseconds;
    unsigned period_time = period_microseconds;
    rate = wanted_rate;
    if (alsa().snd_pcm_hw_params_any(pcm, hw) < 0 ||
        alsa().snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        alsa().snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) < 0 ||
        alsa().snd_pcm_hw_params_set_channels(pcm, hw, 1) < 0 ||
        alsa().snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr) < 0 ||
        alsa().snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer_time, nullptr) < 0 ||
        alsa().snd_pcm_hw_params_set_period_time_near(pcm, hw, &period_time, nullptr) < 0 ||
        alsa().snd_pcm_hw_params(pcm, hw) < 0)
        return false;
    snd_pcm_uframes_t buffer = 0;
    if (alsa().snd_pcm_get_params(pcm, &buffer, &period) < 0 || period == 0 || rate == 0)
        return false;

    // Playing starts with the first period written: a short tone does not wait for a full
    // buffer.
    snd_pcm_sw_params_t* sw = nullptr;
    if (alsa().snd_pcm_sw_params_malloc(&sw) < 0) return false;
    const std::unique_ptr<snd_pcm_sw_params_t, void (*)(snd_pcm_sw_params_t*)> sw_held(
        sw, alsa().snd_pcm_sw_params_free);
    return alsa().snd_pcm_sw_params_current(pcm, sw) >= 0 &&
           alsa().snd_pcm_sw_params_set_start_threshold(pcm, sw, period) >= 0 &&
           alsa().snd_pcm_sw_params_set_avail_min(pcm, sw, period) >= 0 &&
           alsa().snd_pcm_sw_params(pcm, sw) >= 0 && alsa().snd_pcm_prepare(pcm) >= 0;
}

}  // namespace

std::unique_ptr<ToneOutput> open_sound_device() {
    if (load_alsa() == nullptr) return nullptr;
    alsa().snd_lib_error_set_handler(ignore_alsa_message);
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking, so that a device in use elsewhere is passed over at once.
    if (alsa().snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    unsigned rate = 0;
    snd_pcm_uframes_t period = 0;
    if (alsa().snd_pcm_nonblock(pcm, 0) < 0 || !set_up(pcm, rate, period)) {
        alsa().snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<AlsaOutput>(pcm, rate, period);
}

}  // namespace novex
