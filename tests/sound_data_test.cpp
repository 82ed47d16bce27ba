// The built sound resource file: its format, the five keys the game asks for, and sounds
// that are short, audible and end in silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

constexpr int kRate = 22025;

struct Built {
    std::string file;
    std::map<std::string, std::vector<int8_t>> sounds;
    int entry_count = 0;
    bool well_formed = true;

    Built() {
        std::ifstream in(support::BuiltGameDir() + "/frandel.SND", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        file = bytes.str();
        if (file.size() < 2) {
            well_formed = false;
            return;
        }
        entry_count = int16_t(uint8_t(file[0]) | (uint8_t(file[1]) << 8));
        for (int i = 0; i < entry_count; ++i) {
            const size_t at = 2 + 16 * size_t(i);
            if (at + 16 > file.size()) {
                well_formed = false;
                return;
            }
            char name[9] = {};
            std::memcpy(name, file.data() + at, 8);
            auto get32 = [&](size_t p) {
                uint32_t v = 0;
                for (int k = 3; k >= 0; --k) v = (v << 8) | uint8_t(file[p + size_t(k)]);
                return int32_t(v);
            };
            const int32_t offset = get32(at + 8), size = get32(at + 12);
            // The name's unused bytes are zero, never spaces.
            for (size_t k = std::strlen(name); k < 8; ++k) {
                if (file[at + k] != 0) well_formed = false;
            }
            if (offset < 2 + 16 * entry_count || size <= 0 || size_t(offset) + size_t(size) > file.size()) {
                well_formed = false;
                return;
            }
            sounds[name] = std::vector<int8_t>(file.begin() + offset, file.begin() + offset + size);
        }
    }
};

TEST(BuiltSounds, HoldTheFiveKeysInTheResourceFormat) {
    Built built;
    ASSERT_TRUE(built.well_formed);
    EXPECT_EQ(built.entry_count, 5);
    for (const char* key : {"MORTO", "CREA", "SPARO", "MENU", "MINA"}) {
        EXPECT_EQ(built.sounds.count(key), 1u) << key;
    }
    // All five must fit the 60 KB the start-up asks for, with the block's spare byte.
    size_t total = 0;
    for (const auto& [key, samples] : built.sounds) total += samples.size();
    EXPECT_LT(total + 1, 60u * 1024);
}

struct Shape {
    const char* key;
    int min_ms, max_ms;
};

TEST(BuiltSounds, AreShortAudibleAndEndInSilence) {
    Built built;
    ASSERT_TRUE(built.well_formed);
    const Shape shapes[] = {
        {"MENU", 20, 100},    // a click
        {"MINA", 60, 250},    // a mine set down
        {"CREA", 100, 400},   // a chirp
        {"MORTO", 150, 600},  // a splat
        {"SPARO", 250, 900}}; // a blast
    for (const Shape& s : shapes) {
        const std::vector<int8_t>& samples = built.sounds[s.key];
        const int ms = int(samples.size() * 1000 / kRate);
        EXPECT_GE(ms, s.min_ms) << s.key;
        EXPECT_LE(ms, s.max_ms) << s.key;
        int peak = 0;
        for (int8_t v : samples) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GE(peak, 64) << s.key;
        // The last 2 ms are near silence, so the sound does not end in a click.
        for (size_t k = samples.size() - kRate / 500; k < samples.size(); ++k) {
            ASSERT_LE(std::abs(int(samples[k])), 8) << s.key << " sample " << k;
        }
    }
}

// Zero crossings per millisecond over a stretch: how high or noisy the sound is there.
double Crossings(const std::vector<int8_t>& s, size_t from, size_t to) {
    int n = 0;
    for (size_t k = from + 1; k < to; ++k) n += (s[k - 1] < 0) != (s[k] < 0);
    return n * double(kRate) / 1000.0 / double(to - from);
}

TEST(BuiltSounds, TheBlastDarkensAndTheChirpRises) {
    Built built;
    ASSERT_TRUE(built.well_formed);
    const auto& blast = built.sounds["SPARO"];
    const size_t b = blast.size();
    EXPECT_GT(Crossings(blast, 0, b / 4), Crossings(blast, b / 2, 3 * b / 4));
    const auto& chirp = built.sounds["CREA"];
    const size_t ms = kRate / 1000;
    EXPECT_LT(Crossings(chirp, 5 * ms, 25 * ms), Crossings(chirp, 45 * ms, 65 * ms));
}

// Every sound is as loud as the 8-bit data allows, centred on zero and unclipped: a
// quiet sound is lost under the others, an offset shifts every voice mixed with it, and a
// run of samples held at the rail is a clipped wave.
TEST(BuiltSounds, PeakNearFullScaleWithoutOffsetOrClipping) {
    Built built;
    ASSERT_TRUE(built.well_formed);
    ASSERT_FALSE(built.sounds.empty());
    for (const auto& [key, samples] : built.sounds) {
        int peak = 0, run = 0, longest_run = 0;
        double sum = 0;
        for (int8_t v : samples) {
            const int magnitude = std::abs(int(v));
            peak = std::max(peak, magnitude);
            sum += v;
            run = magnitude >= 127 ? run + 1 : 0;
            longest_run = std::max(longest_run, run);
        }
        const double peak_db = 20 * std::log10(peak / 127.0);
        EXPECT_GE(peak_db, -1.0) << key << " peaks at " << peak;
        EXPECT_LT(std::fabs(sum / double(samples.size())), 0.5) << key << ": DC offset in 1/128ths";
        EXPECT_LE(longest_run, 2) << key << ": samples held at the rail";
    }
}

// The share of a sound's energy in each octave band up from 250 Hz, over frames of 512.
std::vector<double> OctaveBands(const std::vector<int8_t>& s) {
    constexpr size_t kFrame = 512;
    const double edges[] = {250, 500, 1000, 2000, 4000, 8000};
    std::vector<double> energy(std::size(edges) + 1, 0.0);
    for (size_t at = 0; at + kFrame <= s.size(); at += kFrame / 2) {
        for (size_t k = 1; k < kFrame / 2; ++k) {
            std::complex<double> x = 0;
            for (size_t j = 0; j < kFrame; ++j) x += double(s[at + j]) * std::polar(1.0, -2 * M_PI * double(k * j) / kFrame);
            const double hz = double(k) * kRate / kFrame;
            const size_t band = size_t(std::upper_bound(std::begin(edges), std::end(edges), hz) - std::begin(edges));
            energy[band] += std::norm(x);
        }
    }
    double total = 0;
    for (double e : energy) total += e;
    for (double& e : energy) e /= total;
    return energy;
}

// Each event sounds like itself: no two sounds share the same spread of energy over the
// octaves (the cosine of their band vectors stays well below 1).
TEST(BuiltSounds, EachEventHasItsOwnSpectrum) {
    Built built;
    ASSERT_TRUE(built.well_formed);
    std::map<std::string, std::vector<double>> bands;
    for (const auto& [key, samples] : built.sounds) bands[key] = OctaveBands(samples);
    for (auto a = bands.begin(); a != bands.end(); ++a) {
        for (auto b = std::next(a); b != bands.end(); ++b) {
            double dot = 0, na = 0, nb = 0;
            for (size_t i = 0; i < a->second.size(); ++i) {
                dot += a->second[i] * b->second[i];
                na += a->second[i] * a->second[i];
                nb += b->second[i] * b->second[i];
            }
            EXPECT_LT(dot / std::sqrt(na * nb), 0.9) << a->first << " and " << b->first << " sound alike";
        }
    }
}

}  // namespace
