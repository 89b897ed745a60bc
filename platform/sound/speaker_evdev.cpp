// The PC speaker through its input event device (the kernel's pcspkr driver and its kind): a
// tone is one EV_SND/SND_TONE event with the frequency, silence the same event with 0. The
// hardware makes the square wave; the queue's thread holds each tone for its length.
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <string>

#include "platform/sound/speaker.h"
#include "platform/sound/speaker_queue.h"

namespace novex {

namespace {

constexpr size_t bits_per_long = sizeof(unsigned long) * CHAR_BIT;

bool has_bit(const unsigned long* bits, unsigned bit) {
    return (bits[bit / bits_per_long] >> (bit % bits_per_long)) & 1UL;
}

// The device takes tones: it reports sound events, and among them SND_TONE.
bool takes_tones(int fd) {
    unsigned long types[EV_MAX / bits_per_long + 1] = {};
    unsigned long sounds[SND_MAX / bits_per_long + 1] = {};
    if (ioctl(fd, EVIOCGBIT(0, sizeof types), types) < 0 || !has_bit(types, EV_SND)) return false;
    if (ioctl(fd, EVIOCGBIT(EV_SND, sizeof sounds), sounds) < 0) return false;
    return has_bit(sounds, SND_TONE);
}

class PcSpeakerOutput final : public ToneOutput {
  public:
    explicit PcSpeakerOutput(int fd) : fd_(fd) {}
    ~PcSpeakerOutput() override {
        set_tone(0);
        close(fd_);
    }

    void play(int frequency, Ticks duration, ToneControl& control) override {
        // Each tone ends where the one before it was due to end, not where the thread woke:
        // the run keeps its exact length however late the thread is scheduled.
        if (!running_) end_ = std::chrono::steady_clock::now();
        running_ = true;
        set_tone(frequency);
        end_ += tick_duration(duration);
        control.wait_until(end_, false);
    }

    bool finish(ToneControl&) override {
        silence();
        return true;
    }

    void silence() override {
        set_tone(0);
        running_ = false;
    }

  private:
    void set_tone(int frequency) {
        input_event event{};
        event.type = EV_SND;
        event.code = SND_TONE;
        event.value = frequency;
        // A speaker that no longer takes events falls silent; the timing stays the queue's.
        [[maybe_unused]] ssize_t written = write(fd_, &event, sizeof event);
    }

    int fd_;
    bool running_ = false;
    std::chrono::steady_clock::time_point end_;
};

}  // namespace

std::unique_ptr<ToneOutput> open_pc_speaker() {
    const char* const folder = "/dev/input";
    DIR* dir = opendir(folder);
    if (!dir) return nullptr;
    int found = -1;
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
        const std::string path = std::string(folder) + "/" + entry->d_name;
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        if (takes_tones(fd)) {
            found = fd;
            break;
        }
        close(fd);
    }
    closedir(dir);
    if (found < 0) return nullptr;
    return std::make_unique<PcSpeakerOutput>(found);
}

}  // namespace novex
