// The program's tones through the real binary: the default sound device is ALSA's `file` plugin,
// and the WAV it writes is measured (pitch and length of every tone, in order). Without a sound
// device the program runs silent and says nothing about it; where no sound device can be in
// reach at all, alsa-lib is not even loaded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/scratch_dir.h"
#include "platform/testing/tone_expectations.h"
#include "platform/testing/wav_tones.h"
#include "tests/harness/pty_session.h"

namespace novex::e2e {
namespace {

using testing::describe;
using testing::MeasuredTone;
using testing::ScratchDir;

using testing::expect_tones;

const char* const prompt = "ENTER YOUR COMMAND: ";

// Whether the process has alsa-lib mapped.
bool alsa_mapped(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("libasound") != std::string::npos;
}

TEST(Tones, StartUpMenuAndWarningTonesSoundWithTheirPitchAndLength) {
    ScratchDir dir;
    const std::string wav = dir.file("tones.wav");
    dir.write("alsa.conf", testing::wav_alsa_config(wav));
    PtySession s({.cwd = dir.path(), .env = {"ALSA_CONFIG_PATH=" + dir.file("alsa.conf")}});

    // The start-up's tone, then the first menu pass's.
    ASSERT_TRUE(s.wait_for(21, 1, prompt, 30));
    const auto first = testing::wait_for_tones(wav, 2, 20);
    expect_tones(first, {{700, 1}, {830, 2}});
    EXPECT_TRUE(alsa_mapped(s.pid()));

    // An empty command: the warning's two tones, then the next pass's.
    s.send("\r");
    const auto all = testing::wait_for_tones(wav, 5, 30);
    expect_tones(all, {{700, 1}, {830, 2}, {830, 2}, {975, 1}, {830, 2}});
}

TEST(Tones, WithoutASoundDeviceTheProgramRunsSilentAndSaysNothing) {
    ScratchDir dir;
    // A default device that names no card: alsa-lib has its say, if it may.
    dir.write("alsa.conf",
              "</usr/share/alsa/alsa.conf>\npcm.!default { type hw card \"NovexNoSuchCard\" }\n");
    // Standard error is caught in a file; the terminal stays the program's.
    PtySession s({.binary = "/bin/sh",
                  .cwd = dir.path(),
                  .env = {"ALSA_CONFIG_PATH=" + dir.file("alsa.conf")},
                  .args = {"-c", "exec \"$0\" 2>stderr.txt", novex_binary()}});
    ASSERT_TRUE(s.wait_for(21, 1, prompt, 30));
    EXPECT_EQ(dir.read("stderr.txt"), "");
    // The loading line and title were shown, and the tones' timing held without a device: the
    // warning's pause ends and the menu comes back.
    s.send("\r");
    ASSERT_TRUE(s.wait_for(8, 1, "YOU PRESSED ENTER WITHOUT ANY COMMAND!", 10));
    EXPECT_TRUE(
        s.wait_until([](const ScreenState& screen) { return screen.at(8, 1).ch != 'Y'; }, 10));
    EXPECT_EQ(dir.read("stderr.txt"), "");
}

// No card, no sound server, no ALSA configuration: silence without alsa-lib in memory, and the
// tones' timing as ever.
TEST(Tones, WithNoSoundDeviceInReachTheSoundLibraryIsNotLoaded) {
    if (::access("/etc/asound.conf", F_OK) == 0) GTEST_SKIP() << "a system ALSA configuration";
    if (std::filesystem::exists("/dev/snd")) {
        for (const auto& entry : std::filesystem::directory_iterator("/dev/snd")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("pcmC", 0) == 0 && name.back() == 'p')
                GTEST_SKIP() << "a sound card: its library is rightly loaded";
        }
    }
    ScratchDir dir;
    PtySession s({.cwd = dir.path(),
                  .env = {"HOME=" + dir.path().string()},
                  .unset_env = {"ALSA_CONFIG_PATH", "PULSE_SERVER", "XDG_RUNTIME_DIR"}});
    ASSERT_TRUE(s.wait_for(21, 1, prompt, 30));
    EXPECT_FALSE(alsa_mapped(s.pid()));
    s.send("\r");
    ASSERT_TRUE(s.wait_for(8, 1, "YOU PRESSED ENTER WITHOUT ANY COMMAND!", 10));
    EXPECT_TRUE(
        s.wait_until([](const ScreenState& screen) { return screen.at(8, 1).ch != 'Y'; }, 10));
    EXPECT_FALSE(alsa_mapped(s.pid()));
}

}  // namespace
}  // namespace novex::e2e
