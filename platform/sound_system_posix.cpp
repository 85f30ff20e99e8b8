// ALSA's message handler replaced by a silent one, through the library the sound library
// loads at run time (the same instance: the loader shares it). The client libraries stay
// mapped until the process ends, also when the sound library unloads them again, so that leak
// reports name them.
#include <dlfcn.h>

#include "platform/sound_system.h"

namespace zt {

namespace {

void silentAlsaError(const char*, int, const char*, int, const char*, ...) {}

using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

void* loadResident(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE); }

}  // namespace

void quietSoundSystemDiagnostics() {
    static void* const pulse = loadResident("libpulse.so.0");
    static void* const alsa = loadResident("libasound.so.2");
    (void)pulse;
    if (alsa) {
        if (auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
            set(&silentAlsaError);
        }
    }
}

}  // namespace zt
