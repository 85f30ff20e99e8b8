// The host's sound system, as far as the program touches it beside the sound library.
#pragma once

namespace zt {

// Keeps the sound system's own diagnostics (ALSA's lines on standard error when no device
// answers) out of the program's output, and its client libraries (PulseAudio, ALSA) mapped
// until the process ends. Safe to call more than once; does nothing for a library that is
// absent.
void quietSoundSystemDiagnostics();

}  // namespace zt
