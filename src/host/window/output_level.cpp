#include "host/window/output_level.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

constexpr double kFullScale = 32768;
// A full-scale 8-bit voice at the card's output: 127 times the mixer's factor of 32 in
// 16-bit mode, times the DSP's 256 in 8-bit mode.
constexpr double kVoice16 = 127.0 * 32;
constexpr double kVoice8 = 127.0 * 256;

}  // namespace

double SoftKnee(double x) {
    const double magnitude = std::fabs(x);
    if (magnitude <= OutputLevel::kLimit) return x;
    const double room = OutputLevel::kCeiling - OutputLevel::kLimit;
    const double bent = OutputLevel::kLimit + room * std::tanh((magnitude - OutputLevel::kLimit) / room);
    return std::copysign(bent, x);
}

void OutputLevel::SetVolumePercent(int percent) {
    volume_percent_.store(std::clamp(percent, 0, kMaxVolumePercent), std::memory_order_relaxed);
}

void OutputLevel::SetCard(bool sixteen_bit, uint32_t rate_hz) {
    sixteen_bit_.store(sixteen_bit, std::memory_order_relaxed);
    if (rate_hz != 0) rate_hz_.store(rate_hz, std::memory_order_relaxed);
}

double OutputLevel::DefaultGain() const {
    return kVoiceLevel * kFullScale / (sixteen_bit_.load(std::memory_order_relaxed) ? kVoice16 : kVoice8);
}

void OutputLevel::Apply(int16_t* samples, uint32_t count) {
    const double rate = rate_hz_.load(std::memory_order_relaxed);
    // The release, worked out only when the gain has to come back.
    const double recovery = limiter_gain_ != 1 ? 1 - std::exp(-1000.0 / (kReleaseMs * rate)) : 0;
    // Silence stays silence at any gain: of each sample's step only the limiter's recovery
    // is left, the same step as below, and at rest (a gain of 1) not even that. The card
    // plays silence whenever no voice sounds, the menu's whole time among it.
    int16_t any = 0;
    for (uint32_t i = 0; i < count; ++i) any = int16_t(any | samples[i]);
    if (any == 0) {
        for (uint32_t i = 0; i < count && limiter_gain_ != 1; ++i) limiter_gain_ += (1 - limiter_gain_) * recovery;
        return;
    }
    const int percent = Muted() ? 0 : VolumePercent();
    const double gain = DefaultGain() * percent / 100.0 / kFullScale;
    const double attack = 1 - std::exp(-1000.0 / (kAttackMs * rate));
    const double release = 1 - std::exp(-1000.0 / (kReleaseMs * rate));
    for (uint32_t i = 0; i < count; ++i) {
        const double x = samples[i] * gain;
        const double magnitude = std::fabs(x);
        const double wanted = magnitude > kLimit ? kLimit / magnitude : 1;
        limiter_gain_ += (wanted - limiter_gain_) * (wanted < limiter_gain_ ? attack : release);
        const double y = SoftKnee(x * limiter_gain_);
        samples[i] = int16_t(std::clamp(std::lround(y * kFullScale), -32768L, 32767L));
    }
}

}  // namespace host
