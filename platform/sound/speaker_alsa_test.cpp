// The sound-device speaker rendering through ALSA's `file` plugin, measured back: each tone's
// frequency and length, the gaps between them, a stop, and that nothing is said when no device
// can be had.
//
// The plugin's file is a pipe that the test reads. Filled before the speaker writes, it holds the
// speaker up as a sound card would, so every tone of a test is queued before the first one has
// been written out, whatever the machine's speed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sound/speaker.h"
#include "platform/testing/scratch_dir.h"
#include "platform/testing/tone_expectations.h"
#include "platform/testing/wav_tones.h"

namespace novex {
namespace {

namespace fs = std::filesystem;
using testing::describe;
using testing::MeasuredTone;

// A frequency is right to within half a percent; a length to within about a millisecond (half
// a period of the lowest tone measured, plus rounding to whole samples).
using testing::expect_tones;
using testing::frequency_tolerance;
using testing::length_tolerance;

// The read end of a named pipe, filled up at first so that its writer blocks until start().
struct PipeReader {
    int fd = -1;
    size_t filler = 0;  // bytes of the test's own ahead of the writer's
    std::mutex mutex;
    std::string bytes;
    std::thread thread;

    explicit PipeReader(const std::string& path) {
        if (mkfifo(path.c_str(), 0600) != 0) return;
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        const int in = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        const std::string block(4096, 'x');
        for (ssize_t n; (n = write(in, block.data(), block.size())) > 0;)
            filler += static_cast<size_t>(n);
        close(in);
    }
    ~PipeReader() {
        if (thread.joinable()) thread.join();
        if (fd >= 0) close(fd);
    }
    // Reads everything from now on, until the writer closes the pipe.
    void start() {
        thread = std::thread([this] {
            size_t skip = filler;
            for (;;) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, -1) < 0 && errno != EINTR) return;
                char buf[65536];
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
                if (n <= 0) continue;
                size_t from = std::min(skip, static_cast<size_t>(n));
                skip -= from;
                std::lock_guard lock(mutex);
                bytes.append(buf + from, static_cast<size_t>(n) - from);
            }
        });
    }
    testing::Wav wav() {
        std::lock_guard lock(mutex);
        return testing::parse_wav(bytes);
    }
};

struct AlsaConfigured : ::testing::Test {
    testing::ScratchDir scratch;
    const fs::path dir = scratch.path();

    void TearDown() override { unsetenv("ALSA_CONFIG_PATH"); }
    void use_config(const std::string& text) {
        const fs::path conf = dir / "alsa.conf";
        std::ofstream(conf) << text;
        setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    }

    // Queues tones on the sound-device speaker while it is held up, then lets it write and
    // measures what it wrote, once `done` holds for the tones and silence follows them (or
    // after 20 s).
    std::vector<MeasuredTone> render(
        const std::function<void(Speaker&)>& queue,
        const std::function<bool(const std::vector<MeasuredTone>&)>& done) {
        const std::string pipe = (dir / "tones.wav").string();
        use_config(testing::wav_alsa_config(pipe));
        PipeReader reader(pipe);
        EXPECT_GT(reader.filler, 0u);
        std::unique_ptr<ToneOutput> device = open_sound_device();
        EXPECT_TRUE(device);
        if (!device) return {};
        auto speaker = std::make_unique<QueuedSpeaker>(std::move(device));
        queue(*speaker);
        reader.start();

        std::vector<MeasuredTone> tones;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < give_up) {
            const testing::Wav wav = reader.wav();
            tones = testing::measure_tones(wav);
            if (!tones.empty() && done(tones)) {
                const MeasuredTone& last = tones.back();
                // The last tone is whole only once silence follows it (the device ends every
                // run with a period of silence); before that it may still be arriving.
                const Ticks margin = 0.1;
                if (wav.samples.size() * ticks_per_second / wav.rate >
                    last.start + last.length + margin)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        speaker.reset();
        return tones;
    }
};

std::function<bool(const std::vector<MeasuredTone>&)> at_least(size_t n) {
    return [n](const std::vector<MeasuredTone>& tones) { return tones.size() >= n; };
}

TEST_F(AlsaConfigured, TonesFollowEachOtherWithTheirFrequenciesAndLengths) {
    const auto measured = render(
        [](Speaker& s) {
            s.sound(700, 1);
            s.sound(830, 2);
            s.sound(975, 1);
        },
        at_least(3));
    expect_tones(measured, {{700, 1}, {830, 2}, {975, 1}});
    ASSERT_EQ(measured.size(), 3u);
    EXPECT_NEAR(measured[1].start, measured[0].start + 1, length_tolerance) << describe(measured);
    EXPECT_NEAR(measured[2].start, measured[0].start + 3, length_tolerance) << describe(measured);
}

TEST_F(AlsaConfigured, RestIsSilenceOfItsLengthBetweenTones) {
    const auto measured = render(
        [](Speaker& s) {
            s.sound(700, 1);
            s.sound(0, 2);
            s.sound(975, 1);
        },
        at_least(2));
    expect_tones(measured, {{700, 1}, {975, 1}});
    ASSERT_EQ(measured.size(), 2u);
    EXPECT_NEAR(measured[1].start, measured[0].start + 3, length_tolerance) << describe(measured);
}

TEST_F(AlsaConfigured, StopCutsTheToneAndTheNextSoundsInFull) {
    const auto measured = render(
        [](Speaker& s) {
            s.sound(700, 1000);
            s.sound(975, 5);
            s.stop();
            s.sound(830, 2);
        },
        [](const std::vector<MeasuredTone>& tones) {
            return std::abs(tones.back().frequency - 830) < 10;
        });
    ASSERT_FALSE(measured.empty());
    // Of the cut tone no more can be heard than the device held when the stop came.
    EXPECT_LE(measured.size(), 2u) << describe(measured);
    if (measured.size() == 2) {
        EXPECT_NEAR(measured[0].frequency, 700, 700 * frequency_tolerance);
        EXPECT_LT(measured[0].length, 5) << describe(measured);
    }
    expect_tones({measured.back()}, {{830, 2}});
}

TEST_F(AlsaConfigured, WithoutADeviceTheSpeakerIsSilentAndSaysNothing) {
    use_config("</usr/share/alsa/alsa.conf>\npcm.!default { type hw card \"NovexNoSuchCard\" }\n");
    // Standard error (the terminal, for the program) is caught in a file meanwhile.
    const std::string caught = (dir / "stderr").string();
    const int saved = dup(2);
    const int file = open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    close(file);
    const bool device_opened = open_sound_device() != nullptr;
    auto speaker = make_speaker();
    speaker->sound(700, 1);
    speaker->stop();
    speaker.reset();
    dup2(saved, 2);
    close(saved);

    EXPECT_FALSE(device_opened);
    EXPECT_EQ(fs::file_size(caught), 0u);
}

}  // namespace
}  // namespace novex
