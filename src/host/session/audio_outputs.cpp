/*
 * Picks the outputs for a video and audio kind by scanning a constant table for the row that
 * matches both.
 */
#include "host/session/audio_outputs.h"

namespace host {

namespace {

struct AudioModule {
    VideoKind video;
    AudioKind audio;
    AudioOutputs outputs;
};

// Device under VideoKind::None is listed on purpose as "none", so asking for it there turns both
// flags off.
constexpr AudioModule kAudioModules[] = {
    {VideoKind::Window, AudioKind::None, {"none", false, false}},
    {VideoKind::Window, AudioKind::Device, {"device", false, true}},
    {VideoKind::Window, AudioKind::Wav, {"both", true, true}},
    {VideoKind::None, AudioKind::None, {"none", false, false}},
    {VideoKind::None, AudioKind::Device, {"none", false, false}},
    {VideoKind::None, AudioKind::Wav, {"wav", true, false}},
};

}  // namespace

AudioOutputs AudioOutputsFor(VideoKind video, AudioKind audio) {
    for (const AudioModule& module : kAudioModules)
        if (module.video == video && module.audio == audio) return module.outputs;
    // A pair with no row falls back to no output.
    return {"none", false, false};
}

}  // namespace host
