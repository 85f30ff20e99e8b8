// A real playback device (ALSA's null sound card made the default in a temporary HOME), and
// a sound system with no device at all. The probe runs in its own process so that each
// case reads its own sound configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr const char* kFrames = "90";

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Environment that keeps sound servers of the machine out of the test.
std::string soundEnvironment(const testsupport::TempFolder& folder) {
    return "HOME=" + folder.str() + " PULSE_SERVER=unix:" + folder.str("no-pulse") +
           " JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=zt-none XDG_RUNTIME_DIR=" + folder.str() + " ";
}

std::string probeCommand(const std::string& environment, const std::string& wav) {
    return environment + "ZT2_WAV=" + wav + " " + AUDIO_PROBE + " " ZT_GUEST_DIR "/spu_tone.exe " + kFrames;
}

// Samples of a WAV file written by our writer (after the 44-byte header).
std::string wavData(const std::string& path) {
    const std::string bytes = testsupport::slurp(path);
    return bytes.size() >= 44 ? bytes.substr(44) : std::string();
}

TEST(AudioDevice, NullSoundCardPlaysAndRecordsWhatPsxrunRecords) {
    testsupport::TempFolder folder("audio-dev");
    writeText(folder.path(".asoundrc"), "pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    const std::string wav = folder.str("game.wav");
    const auto r = testsupport::runProgram(probeCommand(soundEnvironment(folder), wav), folder.str("probe"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("no audio device"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("device playing\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ring drained\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("audio written to " + wav + " ("), std::string::npos) << r.out;

    const std::string reference = folder.str("psxrun.wav");
    const auto p = testsupport::runProgram(std::string(ZT_BUILD_DIR "/psxrun --frames ") + kFrames + " --wav " +
                                               reference + " " ZT_GUEST_DIR "/spu_tone.exe",
                                           folder.str("psxrun"));
    ASSERT_EQ(p.exitCode, 0) << p.err;
    const std::string ours = wavData(wav), theirs = wavData(reference);
    const size_t common = std::min(ours.size(), theirs.size());
    ASSERT_GT(common, 44100u * 4);  // more than a second of sound, the note included
    EXPECT_TRUE(ours.compare(0, common, theirs, 0, common) == 0);
    EXPECT_NE(ours.find_first_not_of('\0'), std::string::npos) << "the note is in the recording";
}

// With the PulseAudio client library present and no server answering, and with no sound
// library that loads at all (empty files in front of the system's copies), the run goes on
// silently with the message once.
TEST(AudioDevice, WithoutAnyDeviceTheRunGoesOnSilentlyAndWritesNoSoundFile) {
    for (const bool librariesLoad : {true, false}) {
        SCOPED_TRACE(librariesLoad ? "no sound server" : "no sound library");
        testsupport::TempFolder folder("audio-none");
        // An empty sound configuration names no device at all.
        writeText(folder.path("alsa.conf"), "\n");
        std::string environment = soundEnvironment(folder) + "ALSA_CONFIG_PATH=" + folder.str("alsa.conf") + " ";
        if (!librariesLoad) {
            std::filesystem::create_directories(folder.path("lib"));
            for (const char* name : {"libpulse.so", "libpulse.so.0", "libasound.so", "libasound.so.2", "libjack.so",
                                     "libjack.so.0"}) {
                writeText(folder.path("lib") / name, "");
            }
            environment += "LD_LIBRARY_PATH=" + folder.str("lib") + " ";
        }
        const std::string wav = folder.str("game.wav");
        const auto r = testsupport::runProgram(probeCommand(environment, wav), folder.str("probe"));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "no audio device; continuing silently\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(wav));
    }
}

// Without a JACK server, JACK's client library runs a thread of its own on an object it has
// already freed, which crashes a loaded machine's program at start: when neither PulseAudio
// nor ALSA has a device, no back end looks for JACK. The loader's log shows every search.
TEST(AudioDevice, WithoutAnyDeviceNoBackEndLooksForJack) {
    testsupport::TempFolder folder("audio-jack");
    writeText(folder.path("alsa.conf"), "\n");
    const std::string environment = soundEnvironment(folder) + "ALSA_CONFIG_PATH=" + folder.str("alsa.conf") +
                                    " LD_DEBUG=libs LD_DEBUG_OUTPUT=" + folder.str("loader") + " ";
    const auto r = testsupport::runProgram(probeCommand(environment, folder.str("game.wav")), folder.str("probe"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "no audio device; continuing silently\n");
    std::string searches;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        if (entry.path().filename().string().rfind("loader.", 0) == 0) searches += testsupport::slurp(entry.path());
    }
    ASSERT_NE(searches.find("find library=libasound.so.2"), std::string::npos) << "the loader's log";
    EXPECT_EQ(searches.find("libjack"), std::string::npos);
}

}  // namespace
