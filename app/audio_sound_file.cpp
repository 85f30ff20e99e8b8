// The ZT2_WAV sound file, written after the main loop.
#include <cstdio>

#include "app/audio_output.h"
#include "platform/files.h"

bool writeSoundFile(const std::optional<std::string>& path, const std::vector<i16>& recording) {
    // Having nothing to write counts as success: no path or no samples returns true with no
    // message.
    if (!path || recording.empty()) return true;
    const std::vector<u8> bytes = psx::wavFileBytes(recording);
    std::string error;
    // An empty result from wavFileBytes is treated like a failed write.
    if (bytes.empty() || !zt::replaceFileAtomically(*path, bytes.data(), bytes.size(), error)) {
        std::fprintf(stderr, "cannot write %s\n", path->c_str());
        return false;
    }
    // The frame count is the number of samples over 2, because the recording is interleaved
    // stereo.
    std::printf("audio written to %s (%zu frames)\n", path->c_str(), recording.size() / 2);
    return true;
}
