#include "platform/sound/speaker.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace novex {

namespace {

bool exists(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

std::string under(const char* variable, const char* name) {
    const char* folder = std::getenv(variable);
    return folder != nullptr && folder[0] == '/' ? std::string(folder) + name : std::string();
}

// Whether /dev/snd holds a playback device (pcmC<card>D<device>p).
bool playback_device() {
    DIR* dir = ::opendir("/dev/snd");
    if (dir == nullptr) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        const size_t length = std::strlen(name);
        if (std::strncmp(name, "pcmC", 4) == 0 && length > 4 && name[length - 1] == 'p') {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Whether the default sound device can be anything but missing: a sound card, a sound server's
// socket, or an ALSA configuration of the user's or the system's that may name a device
// elsewhere. Where none is, alsa-lib is not even loaded.
bool sound_device_in_reach() {
    return std::getenv("ALSA_CONFIG_PATH") != nullptr || std::getenv("PULSE_SERVER") != nullptr ||
           exists(under("HOME", "/.asoundrc")) || exists("/etc/asound.conf") ||
           exists(under("XDG_RUNTIME_DIR", "/pulse/native")) ||
           exists(under("XDG_RUNTIME_DIR", "/pipewire-0")) || playback_device();
}

class SilentSpeaker final : public Speaker {
  public:
    void sound(int, Ticks) override {}
    void stop() override {}
};

}  // namespace

std::unique_ptr<Speaker> make_silent_speaker() {
    return std::make_unique<SilentSpeaker>();
}

std::unique_ptr<Speaker> make_speaker() {
    return std::make_unique<QueuedSpeaker>([]() -> std::unique_ptr<ToneOutput> {
        if (auto output = open_pc_speaker()) return output;
        if (sound_device_in_reach()) return open_sound_device();
        return nullptr;
    });
}

}  // namespace novex
