#include "platform/sound/speaker.h"

namespace novex {

namespace {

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
    if (auto speaker = open_pc_speaker()) return speaker;
    if (auto speaker = open_sound_device()) return speaker;
    return make_silent_speaker();
}

}  // namespace novex
