// ALSA's and JACK's message handlers replaced by silent ones, through the libraries the sound
// library loads at run time (the same instances: the loader shares them). The client
// libraries stay mapped until the process ends, also when the sound library unloads them
// again, so that leak reports name them.
#include <dlfcn.h>

#include <initializer_list>

#include "platform/sound_system.h"

namespace zt {

namespace {

void silentAlsaError(const char*, int, const char*, int, const char*, ...) {}
void silentJackMessage(const char*) {}

using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);
using SetJackMessageHandler = void (*)(void (*)(const char*));

void* loadResident(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE); }

}  // namespace

void quietSoundSystemDiagnostics() {
    static void* const pulse = loadResident("libpulse.so.0");
    static void* const alsa = loadResident("libasound.so.2");
    static void* const jack = loadResident("libjack.so.0");
    (void)pulse;
    if (alsa) {
        if (auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
            set(&silentAlsaError);
        }
    }
    if (jack) {
        for (const char* setter : {"jack_set_error_function", "jack_set_info_function"}) {
            if (auto set = reinterpret_cast<SetJackMessageHandler>(dlsym(jack, setter))) set(&silentJackMessage);
        }
    }
}

}  // namespace zt
