// Where the sound card's output goes, by host and KORVELT_AUDIO, as one table: nowhere, a
// WAV file, the audio device, or both (with a window a WAV file is written beside the
// device, not instead of it; headless there is no device).
#pragma once
#include "host/settings/host_settings.h"

namespace host {

struct AudioOutputs {
    const char* name;
    bool wav = false;
    bool device = false;
};

AudioOutputs AudioOutputsFor(VideoKind video, AudioKind audio);

}  // namespace host
