#include "host/window/quiet_audio.h"

#include <dlfcn.h>

namespace host {
namespace {

// ALSA's snd_lib_error_handler_t.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* fmt, ...);
void IgnoreAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAudioLibraries() {
    // SDL opens the same library later; it shares this handle and so the handler.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (alsa == nullptr) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(IgnoreAlsa);
    // The handle stays open: the handler lives as long as the library.
}

}  // namespace host
