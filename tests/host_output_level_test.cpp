// The audio device's output stage: the default level of a single voice in each card mode,
// the player's volume over it, and the limiter for voices that sum past full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/window/output_level.h"

namespace {

constexpr uint32_t kRate = 22050;

// A voice of the 8-bit data at its loudest, as the card hands it over: in 16-bit mode the
// mixer's sum times 32, in 8-bit mode the 8-bit sample times 256. voices full-scale voices
// of the same tone sum before the card's factor.
std::vector<int16_t> CardOutput(bool sixteen_bit, int voices, double seconds) {
    std::vector<int16_t> out(size_t(seconds * kRate));
    for (size_t i = 0; i < out.size(); ++i) {
        const long voice = std::lround(127 * std::sin(2 * M_PI * 440 * double(i) / kRate));
        const long sum = voices * voice;
        out[i] = int16_t(sixteen_bit ? sum * 32 : std::clamp(sum, -128L, 127L) * 256);
    }
    return out;
}

double PeakDb(const std::vector<int16_t>& s, size_t from, size_t to) {
    int peak = 0;
    for (size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(int(s[i])));
    return 20 * std::log10(peak / 32768.0);
}

std::vector<int16_t> Played(host::OutputLevel& level, std::vector<int16_t> samples) {
    // The device takes its buffer in pieces, as the audio callback does.
    for (size_t at = 0; at < samples.size(); at += 512)
        level.Apply(samples.data() + at, uint32_t(std::min<size_t>(512, samples.size() - at)));
    return samples;
}

TEST(OutputLevel, ASingleFullScaleVoiceIsNearMinusSixDbfsInEitherMode) {
    for (bool sixteen_bit : {true, false}) {
        host::OutputLevel level;
        level.SetCard(sixteen_bit, kRate);
        const std::vector<int16_t> card = CardOutput(sixteen_bit, 1, 0.2);
        const std::vector<int16_t> out = Played(level, card);
        EXPECT_NEAR(PeakDb(out, 0, out.size()), -6.0, 0.3) << (sixteen_bit ? "16-bit" : "8-bit");
        // Below the limit the stage is a plain gain: the wave keeps its shape.
        const double gain = level.DefaultGain();
        for (size_t i = 0; i < out.size(); i += 37)
            ASSERT_NEAR(out[i], card[i] * gain, 1.0) << i;
    }
}

TEST(OutputLevel, TheVolumeMultipliesTheDefaultLevel) {
    struct Case {
        int percent;
        double peak_db;
    };
    const Case cases[] = {{100, -6.0}, {50, -12.0}, {25, -18.0}, {150, -2.5}};
    for (const Case& c : cases) {
        host::OutputLevel level;
        level.SetCard(true, kRate);
        level.SetVolumePercent(c.percent);
        const std::vector<int16_t> out = Played(level, CardOutput(true, 1, 0.1));
        EXPECT_NEAR(PeakDb(out, 0, out.size()), c.peak_db, 0.3) << c.percent << "%";
    }
    host::OutputLevel muted;
    muted.SetMuted(true);
    const std::vector<int16_t> silent = Played(muted, CardOutput(true, 1, 0.05));
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](int16_t s) { return s == 0; }));
    host::OutputLevel held;
    held.SetVolumePercent(500);
    EXPECT_EQ(held.VolumePercent(), host::OutputLevel::kMaxVolumePercent);
    held.SetVolumePercent(-3);
    EXPECT_EQ(held.VolumePercent(), 0);
}

// Four voices at once in 16-bit mode sum to twice full scale after the default gain. The
// limiter brings them under full scale with its gain, not by cutting the wave's tops: no
// run of samples sits at the rail, the level settles near the limit within a few
// milliseconds, and a single voice after them comes back to its own level.
TEST(OutputLevel, VoicesSummingPastFullScaleAreLimitedNotClipped) {
    host::OutputLevel level;
    level.SetCard(true, kRate);
    std::vector<int16_t> card = CardOutput(true, 4, 0.3);
    const std::vector<int16_t> after = CardOutput(true, 1, 1.0);
    card.insert(card.end(), after.begin(), after.end());
    const std::vector<int16_t> out = Played(level, card);
    const size_t loud = size_t(0.3 * kRate), ms = kRate / 1000;
    int run = 0, longest = 0;
    for (int16_t s : out) {
        run = std::abs(int(s)) >= 32767 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LE(longest, 2);
    EXPECT_LE(PeakDb(out, 0, out.size()), 20 * std::log10(host::OutputLevel::kCeiling) + 0.01);
    const double limit_db = 20 * std::log10(host::OutputLevel::kLimit);
    EXPECT_NEAR(PeakDb(out, 20 * ms, loud), limit_db, 0.5);
    EXPECT_NEAR(PeakDb(out, loud + 700 * ms, out.size()), -6.0, 0.3);
    // The gain comes back smoothly, not at once: just after the loud part it is still down.
    EXPECT_LT(PeakDb(out, loud, loud + 10 * ms), -9.0);
}

// Silence handed over in buffers of its own leaves the limiter as silence within a sounding
// buffer does: what follows plays the same, sample for sample, at every volume.
TEST(OutputLevel, SilenceAloneRecoversTheGainAsSilenceAmongSoundDoes) {
    for (const int percent : {0, 50, 100, 200}) {
        std::vector<int16_t> card = CardOutput(true, 4, 0.05);   // the gain falls
        card.resize(card.size() + 3000, 0);                     // and recovers, partly
        const std::vector<int16_t> after = CardOutput(true, 4, 0.05);
        card.insert(card.end(), after.begin(), after.end());
        card.resize(card.size() + 40000, 0);                    // near rest again
        card.insert(card.end(), after.begin(), after.end());
        host::OutputLevel whole, pieces;
        for (host::OutputLevel* level : {&whole, &pieces}) {
            level->SetCard(true, kRate);
            level->SetVolumePercent(percent);
        }
        // One call for everything: every buffer holds sound. Then the same in buffers
        // that start and end where the silence does, so that it comes alone.
        std::vector<int16_t> once = card;
        whole.Apply(once.data(), uint32_t(once.size()));
        std::vector<int16_t> split = card;
        size_t at = 0;
        while (at < split.size()) {
            size_t end = at + 1;
            while (end < split.size() && (split[end] == 0) == (split[at] == 0) && end - at < 700) ++end;
            pieces.Apply(split.data() + at, uint32_t(end - at));
            at = end;
        }
        ASSERT_EQ(split, once) << percent << "%";
    }
}

TEST(OutputLevel, TheSoftKneeBendsSmoothlyAndNeverPassesItsCeiling) {
    const double limit = host::OutputLevel::kLimit, ceiling = host::OutputLevel::kCeiling;
    EXPECT_DOUBLE_EQ(host::SoftKnee(0.5), 0.5);
    EXPECT_DOUBLE_EQ(host::SoftKnee(-limit), -limit);
    double last = host::SoftKnee(0);
    for (double x = 0.001; x < 8; x += 0.001) {
        const double y = host::SoftKnee(x);
        ASSERT_GE(y, last) << x;          // never falls
        if (x < 1.2) {
            ASSERT_GT(y, last) << x;
        }
        ASSERT_LT(y - last, 0.0011) << x; // no steeper than a straight line: no corner
        ASSERT_LE(y, ceiling) << x;
        EXPECT_DOUBLE_EQ(host::SoftKnee(-x), -y);
        last = y;
    }
}

}  // namespace
