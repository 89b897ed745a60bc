/*
 * Runs queued tones through a back end on one worker thread. Callers change the queue and a count
 * of stop requests under the mutex, then wake the worker; it compares that count with the last one
 * it handled, so a stop is noticed even in the middle of a tone. Each round of its loop deals with
 * a stop first, then the next tone, then closing, then finishing the run, and sleeps only when
 * none applies.
 */
#include "platform/sound/speaker_queue.h"

#include <signal.h>

#include "platform/signals.h"

namespace novex {

std::chrono::steady_clock::duration tick_duration(Ticks ticks) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(ticks / ticks_per_second));
}

namespace {

class SilentOutput final : public ToneOutput {
  public:
    void play(int, Ticks, ToneControl&) override {}
    bool finish(ToneControl&) override { return true; }
    void silence() override {}
};

}  // namespace

QueuedSpeaker::QueuedSpeaker(std::unique_ptr<ToneOutput> output) : output_(std::move(output)) {
    start_thread();
}

QueuedSpeaker::QueuedSpeaker(std::function<std::unique_ptr<ToneOutput>()> open)
    : open_(std::move(open)) {
    start_thread();
}

void QueuedSpeaker::start_thread() {
    // Signals belong to the program's own thread, whose waits they end; the queue's thread is
    // started with all of them blocked but the faults, so that a crash in the back end (alsa-lib
    // runs here) still keeps the message and gives the terminal back.
    const sigset_t blocked = signals::thread_mask();
    sigset_t old;
    // A new thread inherits its creator's mask, so the caller's own is swapped just around the
    // creation.
    pthread_sigmask(SIG_SETMASK, &blocked, &old);
    thread_ = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

QueuedSpeaker::~QueuedSpeaker() {
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        ++stop_requests_;
        closing_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void QueuedSpeaker::sound(int frequency, Ticks duration) {
    // Written as a negation so that NaN is turned away along with zero and negative lengths.
    if (!(duration > 0)) return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(Tone{frequency, duration});
    }
    wake_.notify_all();
}

void QueuedSpeaker::stop() {
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        ++stop_requests_;
    }
    wake_.notify_all();
}

bool QueuedSpeaker::stopped() const {
    return stop_requests_.load() != stops_seen_;
}

bool QueuedSpeaker::wait_until(std::chrono::steady_clock::time_point t, bool or_next_tone) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so a stop already pending returns false at once,
    // even if `t` has passed.
    const bool interrupted =
        wake_.wait_until(lock, t, [&] { return stopped() || (or_next_tone && !queue_.empty()); });
    return !interrupted;
}

void QueuedSpeaker::run() {
    if (open_) output_ = open_();
    if (!output_) output_ = std::make_unique<SilentOutput>();
    std::unique_lock lock(mutex_);
    bool sounding = false;  // the back end has sounded something since it last fell quiet
    for (;;) {
        if (stopped()) {
            // Catches up with the whole count: three stops since the last round lead to one
            // silence().
            stops_seen_ = stop_requests_.load();
            if (sounding) {
                lock.unlock();
                output_->silence();
                lock.lock();
                sounding = false;
            }
            continue;
        }
        if (!queue_.empty()) {
            const Tone tone = queue_.front();
            queue_.pop_front();
            // Unlocked while the back end works: callers can still queue or stop, and wait_until()
            // takes this mutex itself.
            lock.unlock();
            output_->play(tone.frequency, tone.duration, *this);
            lock.lock();
            sounding = true;
            continue;
        }
        if (closing_) break;
        if (sounding) {
            lock.unlock();
            const bool quiet = output_->finish(*this);
            lock.lock();
            if (quiet) sounding = false;
            continue;
        }
        // Needs no condition: the checks above ran under this same lock, and a spurious wake
        // merely repeats them.
        wake_.wait(lock);
    }
}

}  // namespace novex
