// PLACEHOLDER until the tone queue is built.
#include "console/console.h"
namespace novex {
void Console::play_tone(int, double, Where) {}
void Console::stop_tones() { machine_.speaker.stop(); tones_.clear(); }
}  // namespace novex
