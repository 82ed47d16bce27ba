// The audio device's output stage: the card's 16-bit output scaled by the player's volume on
// its way to the device. The WAV capture takes the card's output before this stage, exactly.
#pragma once
#include <atomic>
#include <cstdint>

namespace host {

class OutputLevel {
public:
    static constexpr int kMaxVolumePercent = 200;
    static constexpr int kDefaultVolumePercent = 100;

    // 0 to kMaxVolumePercent; values outside are held to the range.
    void SetVolumePercent(int percent);
    int VolumePercent() const { return volume_percent_.load(std::memory_order_relaxed); }
    void SetMuted(bool muted) { muted_.store(muted, std::memory_order_relaxed); }
    bool Muted() const { return muted_.load(std::memory_order_relaxed); }

    // Scales count samples in place. Called on the device's thread; the setters on the
    // program's, so the two settings are atomics.
    void Apply(int16_t* samples, uint32_t count);

private:
    std::atomic<int> volume_percent_{kDefaultVolumePercent};
    std::atomic<bool> muted_{false};
};

}  // namespace host
