// ALSA's error handler replaced by a silent one, through the library the sound library
// loads at run time (the same instance: the loader shares it).
#include <dlfcn.h>

#include "platform/sound_system.h"

namespace zt {

namespace {

void silentAlsaError(const char*, int, const char*, int, const char*, ...) {}

using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

}  // namespace

void quietSoundSystemDiagnostics() {
    static void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);  // kept open for the process
    if (!alsa) return;
    if (auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&silentAlsaError);
}

}  // namespace zt
