// The audio device's output stage: the card's 16-bit output brought to a level a player
// hears, then scaled by the player's volume on its way to the device. The WAV capture
// takes the card's output before this stage, exactly.
//
// The card's output is quiet or loud depending on its mode: in 16-bit mode the mixer
// writes the sum of its voices times 32, so a single full-scale voice reaches only about
// -18 dBFS; in 8-bit mode each sample is the clipped 8-bit sum times 256, about 0 dBFS.
// The default gain puts a single full-scale voice at -6 dBFS in either mode, leaving room
// for several voices at once; where they still sum past the limiter's threshold, a gain
// that falls within a millisecond and recovers over a tenth of a second brings them down,
// and a soft knee rounds whatever gets through before the gain has fallen.
#pragma once
#include <atomic>
#include <cstdint>

namespace host {

class OutputLevel {
public:
    static constexpr int kMaxVolumePercent = 200;
    static constexpr int kDefaultVolumePercent = 100;
    // Where a single full-scale voice lands at the default volume: -6 dBFS.
    static constexpr double kVoiceLevel = 0.5;
    // Above this share of full scale (about -1.4 dBFS) the limiter reduces the gain.
    static constexpr double kLimit = 0.85;
    // The soft knee's ceiling (about -0.2 dBFS): what gets through before the limiter's
    // gain has fallen is rounded towards it, and no sample reaches the rail.
    static constexpr double kCeiling = 0.98;
    static constexpr double kAttackMs = 1;
    static constexpr double kReleaseMs = 100;

    // 0 to kMaxVolumePercent, a multiple of the default gain (100: the default level);
    // values outside are held to the range.
    void SetVolumePercent(int percent);
    int VolumePercent() const { return volume_percent_.load(std::memory_order_relaxed); }
    void SetMuted(bool muted) { muted_.store(muted, std::memory_order_relaxed); }
    bool Muted() const { return muted_.load(std::memory_order_relaxed); }

    // The card's mode and rate, for the default gain and the limiter's times. Until it is
    // told, the stage assumes 16-bit output at 22050 Hz.
    void SetCard(bool sixteen_bit, uint32_t rate_hz);
    // The gain at 100% volume: kVoiceLevel over a full-scale voice at the card's output.
    double DefaultGain() const;

    // Scales count samples in place. Called on the device's thread; the setters on the
    // program's, so the settings are atomics and the limiter's state is the device's own.
    void Apply(int16_t* samples, uint32_t count);

private:
    std::atomic<int> volume_percent_{kDefaultVolumePercent};
    std::atomic<bool> muted_{false};
    std::atomic<bool> sixteen_bit_{true};
    std::atomic<uint32_t> rate_hz_{22050};
    double limiter_gain_ = 1;   // the device thread's alone
};

// Soft knee: straight up to kLimit, then bending smoothly towards kCeiling, never past.
double SoftKnee(double x);

}  // namespace host
