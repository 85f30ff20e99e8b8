// The host's sound system, as far as the program touches it beside the sound library.
#pragma once

namespace zt {

// Keeps the sound system's own diagnostics (ALSA's lines on standard error when no device
// can be opened) out of the program's output. Safe to call more than once; does nothing
// where the sound system is absent.
void quietSoundSystemDiagnostics();

}  // namespace zt
