/*
 * Scales 16-bit samples in place by a percentage, leaving the buffer untouched at 100.
 */
#include "host/output_level.h"

#include <algorithm>

namespace host {

void OutputLevel::SetVolumePercent(int percent) {
    volume_percent_.store(std::clamp(percent, 0, kMaxVolumePercent), std::memory_order_relaxed);
}

void OutputLevel::Apply(int16_t* samples, uint32_t count) {
    const int percent = Muted() ? 0 : VolumePercent();
    if (percent == 100) return;
    for (uint32_t i = 0; i < count; ++i) {
        // Widened before scaling: at 200 percent 20000 becomes 40000, which the clamp holds to
        // 32767.
        const int32_t scaled = int32_t(samples[i]) * percent / 100;
        samples[i] = int16_t(std::clamp<int32_t>(scaled, INT16_MIN, INT16_MAX));
    }
}

}  // namespace host
