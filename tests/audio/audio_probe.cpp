// audio_probe: start-up's sound step on a real playback device, for the audio tests.
//   audio_probe PROGRAM.exe FRAMES
// Runs the program for FRAMES frames with the sample sink installed as the game program
// does (ZT2_WAV recorded), waits until the device has played what the ring holds, and
// writes the sound file. Prints "device playing" and "ring drained" when they happen.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/audio_output.h"
#include "console/machine/platform.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    psx::Platform machine;
    machine.biosTty = false;
    if (!machine.loadExecutableFile(argv[1])) return 2;
    const u64 frames = std::strtoull(argv[2], nullptr, 10);

    AudioOutput output;
    std::optional<std::string> wavPath;
    if (const char* value = std::getenv("ZT2_WAV")) wavPath = value;
    std::vector<i16> recording;
    i32 volume = 100;
    const bool playing = connectAudio(output, machine.spu, wavPath, recording, volume);
    if (playing) std::printf("device playing\n");

    while (machine.frameCount < frames) {
        const std::string stop = machine.run(20000);
        if (!stop.empty()) {
            std::fprintf(stderr, "guest stopped: %s\n", stop.c_str());
            return 1;
        }
        // Let the device keep up, as the paced main loop would.
        if (playing && output.framesWaiting() > 16384) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (playing) {
        for (int i = 0; i < 10000 && output.framesWaiting() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (output.framesWaiting() == 0) std::printf("ring drained\n");
    }
    return writeSoundFile(wavPath, recording) ? 0 : 1;
}
