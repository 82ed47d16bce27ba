// Sound libraries that write to standard error on their own: ALSA's library reports every
// card it cannot find while SDL looks for a device. The host reports what matters in one line.
#pragma once

namespace host {

// Silences ALSA's library messages for the rest of the process, when it is there at all.
void QuietAudioLibraries();

}  // namespace host
