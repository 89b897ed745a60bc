// The tone queue behind every sounding speaker: the caller queues tones and returns at once; a
// thread of the speaker's own hands them, one after another, to the back end that makes the
// sound (the PC speaker, a sound device).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/machine.h"

namespace novex {

// A tone's length on the steady clock.
std::chrono::steady_clock::duration tick_duration(Ticks ticks);

// What the queue offers a back end while it sounds (on the queue's thread).
class ToneControl {
  public:
    // True once stop() has asked for silence: the back end gives up the tone at once.
    virtual bool stopped() const = 0;
    // Sleeps until `t`. Returns false as soon as stop() is called or, with `or_next_tone`, a
    // tone is queued; true when the time has come.
    virtual bool wait_until(std::chrono::steady_clock::time_point t, bool or_next_tone) = 0;

  protected:
    ~ToneControl() = default;
};

// A back end: makes the sound. Its operations run on the queue's thread only.
class ToneOutput {
  public:
    virtual ~ToneOutput() = default;
    // Sounds `frequency` Hz (0: silence) for `duration` ticks, straight after what sounded
    // before, so that a run of tones keeps its exact total length. Returns when the tone is over
    // (or handed to the device in full), or early once control.stopped().
    virtual void play(int frequency, Ticks duration, ToneControl& control) = 0;
    // No tone follows for now: lets the last one sound to its end and falls quiet. Returns false
    // when control.wait_until ended early (a tone was queued, or stop() came): the queue then
    // goes on as if the run had not ended.
    virtual bool finish(ToneControl& control) = 0;
    // Quiet at once, dropping whatever the device still holds.
    virtual void silence() = 0;
};

class QueuedSpeaker final : public Speaker, private ToneControl {
  public:
    explicit QueuedSpeaker(std::unique_ptr<ToneOutput> output);
    // The back end opened by `open` on the queue's own thread before it takes the first tone,
    // so that looking for a device (and loading its library) holds up nothing the program
    // shows. Where `open` gives nullptr the tones go by unheard.
    explicit QueuedSpeaker(std::function<std::unique_ptr<ToneOutput>()> open);
    // Silences the speaker, drops the queue and closes the back end.
    ~QueuedSpeaker() override;
    QueuedSpeaker(const QueuedSpeaker&) = delete;
    QueuedSpeaker& operator=(const QueuedSpeaker&) = delete;

    void sound(int frequency, Ticks duration) override;
    void stop() override;

  private:
    struct Tone {
        int frequency;
        Ticks duration;
    };

    void start_thread();
    void run();
    bool stopped() const override;
    bool wait_until(std::chrono::steady_clock::time_point t, bool or_next_tone) override;

    std::function<std::unique_ptr<ToneOutput>()> open_;  // called first on the thread
    std::unique_ptr<ToneOutput> output_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Tone> queue_;
    std::atomic<uint64_t> stop_requests_{0};
    uint64_t stops_seen_ = 0;  // by the thread
    bool closing_ = false;
    std::thread thread_;
};

}  // namespace novex
