// A 16-bit stereo 44100 Hz WAV file from interleaved sample pairs.
#pragma once
#include <string>
#include <vector>

#include "console/types.h"

namespace psxrun {

// Writes through "<path>.part" and a rename; false with a message on failure.
bool writeWavFile(const std::string& path, const std::vector<i16>& interleaved, std::string& error);

}  // namespace psxrun
