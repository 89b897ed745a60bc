// The speaker of the machine: square-wave tones, queued and sounded in the background.
//
// Nothing here fails loudly: a back end that cannot be had is passed over, and the last choice,
// silence, always works. The console keeps the tones' timing itself, so a silent speaker changes
// what is heard, never how long anything takes.
#pragma once

#include <memory>

#include "platform/machine.h"
#include "platform/sound/speaker_queue.h"

namespace novex {

// The best speaker there is, in this order: the PC speaker, the default sound device, silence.
// It is looked for on the speaker's own thread, which starts at once and returns: the program
// shows its first screen without waiting for a device to open or alsa-lib to load. The sound
// device is only tried (and alsa-lib only loaded) where one can be in reach: a card in
// /dev/snd, a PulseAudio or PipeWire socket in XDG_RUNTIME_DIR or PULSE_SERVER, or an ALSA
// configuration (ALSA_CONFIG_PATH, ~/.asoundrc, /etc/asound.conf).
std::unique_ptr<Speaker> make_speaker();

// The PC speaker's back end: the first input event device that takes tones (EV_SND, SND_TONE)
// and may be written. nullptr when there is none.
std::unique_ptr<ToneOutput> open_pc_speaker();

// The default ALSA playback device's back end, kept open, playing square waves; alsa-lib loaded
// at run time on the first call. alsa-lib's own messages are silenced for good. nullptr when the
// library or the device cannot be had, or the device cannot be set up.
std::unique_ptr<ToneOutput> open_sound_device();

// Takes the tones and sounds none.
std::unique_ptr<Speaker> make_silent_speaker();

}  // namespace novex
