// Tones rendered into a WAV file by ALSA's own `file` plugin, read back and measured: an ALSA
// configuration whose default device writes the file, a small WAV reader, and a measure of the
// square-wave tones in it (frequency from the zero crossings, length from the samples).
// Header-only, for the speaker's unit tests and the end-to-end tests.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine.h"

namespace novex::testing {

// An ALSA configuration: the stock one, then a default device that writes every sample played
// into `wav_path` (and nowhere else).
inline std::string wav_alsa_config(const std::string& wav_path) {
    return "</usr/share/alsa/alsa.conf>\n"
           "pcm.!default {\n"
           "    type file\n"
           "    slave.pcm null\n"
           "    format wav\n"
           "    file \"" +
           wav_path + "\"\n}\n";
}

struct Wav {
    bool ok = false;
    unsigned rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // the first channel
};

// Reads a 16-bit PCM WAV file. The writer fixes the chunk sizes only when it closes the file, so
// a data chunk whose size is 0 or runs past the end is taken to the end of the file.
inline Wav parse_wav(const std::string& bytes) {
    Wav wav;
    auto u16 = [&](size_t at) {
        return static_cast<unsigned>(static_cast<uint8_t>(bytes[at]) |
                                     static_cast<uint8_t>(bytes[at + 1]) << 8);
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return wav;
    int bits = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        size_t size = u32(at + 4);
        const size_t body = at + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            if (u16(body) != 1) return wav;  // PCM only
            wav.channels = static_cast<int>(u16(body + 2));
            wav.rate = u32(body + 4);
            bits = static_cast<int>(u16(body + 14));
        } else if (id == "data") {
            if (size == 0 || body + size > bytes.size()) size = bytes.size() - body;
            if (bits != 16 || wav.channels < 1) return wav;
            const size_t frame = 2 * static_cast<size_t>(wav.channels);
            for (size_t p = body; p + frame <= body + size; p += frame)
                wav.samples.push_back(static_cast<int16_t>(u16(p)));
            wav.ok = true;
            return wav;
        }
        at = body + size + (size & 1);
    }
    return wav;
}

inline Wav read_wav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return parse_wav(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

struct MeasuredTone {
    double frequency;  // Hz
    Ticks start;       // from the first sample of the file
    Ticks length;
};

// The tones in the samples. A tone is a stretch of alternating half-waves of about one length;
// silence (samples near 0) or a change of the half-wave's length ends it. The half-wave cut at
// the change is counted with the tone before it, so a length is exact to within half a period.
inline std::vector<MeasuredTone> measure_tones(const Wav& wav) {
    struct Run {
        int sign;
        size_t start, length;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < wav.samples.size(); ++i) {
        const int16_t s = wav.samples[i];
        const int sign = s > 256 ? 1 : s < -256 ? -1 : 0;
        if (!runs.empty() && runs.back().sign == sign)
            ++runs.back().length;
        else
            runs.push_back(Run{sign, i, 1});
    }

    // Groups of half-waves of one length, each group [first, last) in `runs`.
    std::vector<std::pair<size_t, size_t>> groups;
    auto same_length = [](const Run& a, const Run& b) {
        return (a.length > b.length ? a.length - b.length : b.length - a.length) <= 2;
    };
    for (size_t i = 0; i < runs.size();) {
        if (runs[i].sign == 0) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < runs.size() && runs[j].sign != 0 && same_length(runs[j], runs[j - 1])) ++j;
        if (j - i == 1 && !groups.empty() && groups.back().second == i)
            groups.back().second = j;  // the cut half-wave of the tone before
        else
            groups.emplace_back(i, j);
        i = j;
    }

    std::vector<MeasuredTone> tones;
    const double ticks_per_sample = ticks_per_second / wav.rate;
    for (auto [first, last] : groups) {
        if (last - first < 2) continue;  // a lone click is no tone
        // The frequency from the whole half-waves inside the tone.
        size_t from = first, to = last;
        if (to - from > 3) {
            ++from;
            --to;
        }
        size_t samples = 0;
        for (size_t k = from; k < to; ++k) samples += runs[k].length;
        const double half_wave = static_cast<double>(samples) / static_cast<double>(to - from);
        const size_t start = runs[first].start;
        const size_t end = runs[last - 1].start + runs[last - 1].length;
        tones.push_back(MeasuredTone{wav.rate / (2 * half_wave), start * ticks_per_sample,
                                     static_cast<double>(end - start) * ticks_per_sample});
    }
    return tones;
}

// Waits (up to `seconds`) until the file holds at least `count` tones followed by silence, and
// returns the tones found by then.
inline std::vector<MeasuredTone> wait_for_tones(const std::string& wav_path, size_t count,
                                                double seconds) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::vector<MeasuredTone> tones;
    for (;;) {
        const Wav wav = read_wav(wav_path);
        if (wav.ok) {
            tones = measure_tones(wav);
            if (tones.size() >= count) {
                const MeasuredTone& last = tones[count - 1];
                // The tone is whole only once something follows it (silence or the next
                // tone); until then it may still be arriving.
                const double margin = 0.1;  // ticks
                const double end =
                    (last.start + last.length + margin) * wav.rate / ticks_per_second;
                if (static_cast<double>(wav.samples.size()) > end) return tones;
            }
        }
        if (std::chrono::steady_clock::now() > give_up) return tones;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A readable list of tones for failure messages.
inline std::string describe(const std::vector<MeasuredTone>& tones) {
    std::ostringstream out;
    for (const MeasuredTone& t : tones)
        out << " {" << t.frequency << " Hz, " << t.length << " ticks at " << t.start << "}";
    return out.str();
}

}  // namespace novex::testing
