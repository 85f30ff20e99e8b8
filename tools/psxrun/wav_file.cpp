// WAV writer of the runner: the sound processor's WAV bytes, replaced atomically.
#include "tools/psxrun/wav_file.h"

#include "console/spu/spu.h"
#include "platform/files.h"

namespace psxrun {

bool writeWavFile(const std::string& path, const std::vector<i16>& interleaved, std::string& error) {
    const std::vector<u8> bytes = psx::wavFileBytes(interleaved);
    if (bytes.empty()) {
        error = "cannot write " + path + ": too much sound for one WAV file";
        return false;
    }
    return zt::replaceFileAtomically(path, bytes.data(), bytes.size(), error);
}

}  // namespace psxrun
