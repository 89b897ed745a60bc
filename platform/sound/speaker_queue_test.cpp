// The tone queue's thread against a back end that records what it is asked to do. Every step
// waits for the thread by condition, never by time.
#include "platform/sound/speaker_queue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace novex {
namespace {

using Strings = std::vector<std::string>;

// Far enough away that only an interruption ends a wait for it.
std::chrono::steady_clock::time_point never() {
    return std::chrono::steady_clock::now() + std::chrono::hours(1);
}

struct Record {
    std::mutex mutex;
    std::condition_variable changed;
    Strings events;
    bool gate_open = false;

    void add(const std::string& e) {
        std::lock_guard lock(mutex);
        events.push_back(e);
        changed.notify_all();
    }
    // The events once there are at least n (after 10 s, whatever there is).
    Strings wait_for(size_t n) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= n; });
        return events;
    }
    void open_gate() {
        std::lock_guard lock(mutex);
        gate_open = true;
        changed.notify_all();
    }
    void wait_for_gate() {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate_open; });
    }
};

struct RecordingOutput : ToneOutput {
    explicit RecordingOutput(Record& r) : record(r) {}
    Record& record;
    // How each operation spends its time; by default it returns at once.
    std::function<void(ToneControl&)> on_play = [](ToneControl&) {};
    std::function<bool(ToneControl&)> on_finish = [](ToneControl&) { return true; };

    void play(int frequency, Ticks duration, ToneControl& control) override {
        record.add("play " + std::to_string(frequency) + " " + std::to_string(duration));
        on_play(control);
    }
    bool finish(ToneControl& control) override {
        record.add("finish");
        const bool quiet = on_finish(control);
        if (!quiet) record.add("went on");
        return quiet;
    }
    void silence() override { record.add("silence"); }
};

struct SpeakerQueueTest : ::testing::Test {
    Record record;
    RecordingOutput* output = nullptr;
    std::unique_ptr<QueuedSpeaker> speaker;

    void start(const std::function<void(RecordingOutput&)>& set_up) {
        auto out = std::make_unique<RecordingOutput>(record);
        set_up(*out);
        output = out.get();
        speaker = std::make_unique<QueuedSpeaker>(std::move(out));
    }
};

TEST_F(SpeakerQueueTest, TonesSoundInOrderAndTheRunFinishesOnce) {
    start(
        [&](RecordingOutput& out) { out.on_play = [&](ToneControl&) { record.wait_for_gate(); }; });
    speaker->sound(830, 2);
    record.wait_for(1);
    speaker->sound(975, 1);
    speaker->sound(0, 3);
    speaker->sound(700, 0);  // a tone of no length is no tone
    record.open_gate();
    EXPECT_EQ(record.wait_for(4),
              (Strings{"play 830 2.000000", "play 975 1.000000", "play 0 3.000000", "finish"}));
}

TEST_F(SpeakerQueueTest, StopCutsTheToneSilencesAndDropsTheQueue) {
    start([&](RecordingOutput& out) {
        out.on_play = [&](ToneControl& control) {
            if (!control.wait_until(never(), false)) record.add("cut");
        };
    });
    speaker->sound(830, 2);
    speaker->sound(975, 1);
    speaker->sound(700, 1);
    record.wait_for(1);
    speaker->stop();
    EXPECT_EQ(record.wait_for(3), (Strings{"play 830 2.000000", "cut", "silence"}));

    // The queue works on after a stop.
    output->on_play = [](ToneControl&) {};
    speaker->sound(600, 4);
    EXPECT_EQ(record.wait_for(5),
              (Strings{"play 830 2.000000", "cut", "silence", "play 600 4.000000", "finish"}));
}

TEST_F(SpeakerQueueTest, ToneQueuedWhileTheRunFinishesContinuesIt) {
    start([&](RecordingOutput& out) {
        out.on_finish = [](ToneControl& control) { return control.wait_until(never(), true); };
    });
    speaker->sound(830, 2);
    record.wait_for(2);
    speaker->sound(975, 1);
    EXPECT_EQ(record.wait_for(5),
              (Strings{"play 830 2.000000", "finish", "went on", "play 975 1.000000", "finish"}));

    // Closing the speaker cuts the waiting finish short and silences it.
    speaker.reset();
    EXPECT_EQ(record.wait_for(7), (Strings{"play 830 2.000000", "finish", "went on",
                                           "play 975 1.000000", "finish", "went on", "silence"}));
}

// The back end is opened on the queue's thread: the speaker is there at once, while the opening
// still waits, and the tones queued meanwhile sound once it is open.
TEST_F(SpeakerQueueTest, BackEndOpenedOnTheThreadWhileTheCallerGoesOn) {
    std::thread::id opened_on;
    speaker = std::make_unique<QueuedSpeaker>([&]() -> std::unique_ptr<ToneOutput> {
        record.add("opening");
        record.wait_for_gate();
        opened_on = std::this_thread::get_id();
        return std::make_unique<RecordingOutput>(record);
    });
    EXPECT_EQ(record.wait_for(1), Strings{"opening"});
    speaker->sound(700, 1);
    speaker->sound(830, 2);
    record.open_gate();
    EXPECT_EQ(record.wait_for(4),
              (Strings{"opening", "play 700 1.000000", "play 830 2.000000", "finish"}));
    EXPECT_NE(opened_on, std::this_thread::get_id());
}

// Nothing to open: the tones go by unheard, and the queue still takes them and closes.
TEST_F(SpeakerQueueTest, NoBackEndTakesTheTonesUnheard) {
    speaker = std::make_unique<QueuedSpeaker>([&]() -> std::unique_ptr<ToneOutput> {
        record.add("nothing");
        return nullptr;
    });
    speaker->sound(700, 1);
    speaker->stop();
    speaker->sound(830, 2);
    speaker.reset();
    EXPECT_EQ(record.wait_for(1), Strings{"nothing"});
}

}  // namespace
}  // namespace novex
