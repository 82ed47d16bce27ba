// Time of day, Delay, and Turbo Pascal's random generator.
#pragma once
#include <cstdint>

namespace pc {

struct TimeOfDay { uint8_t hour, minute, second, hundredths; };

// INT 21h function 2Ch, read through the host (so a recording can note it).
TimeOfDay GetTime();
// Waits ms milliseconds (the virtual clock advances by exactly ms). An input point.
void Delay(uint16_t ms);

// seed := seed * 134775813 + 1 (mod 2^32) at every draw; Random(n) = (seed * n) div 2^32.
extern uint32_t RandSeed;
constexpr uint32_t kRandMultiplier = 134775813;
void Randomize();
// The draw Random(n) gives once the seed has stepped to stepped.
inline uint16_t RandomOf(uint16_t n, uint32_t stepped) { return uint16_t((uint64_t(stepped) * n) >> 32); }

// Two steps of the seed as one, seed * kRandMultiplier^2 + kRandMultiplier + 1: a loop that
// draws twice a turn then waits on one multiply a turn instead of two, the first draw's seed
// made beside it.
inline uint32_t TwoSteps(uint32_t seed) {
    return seed * (kRandMultiplier * kRandMultiplier) + (kRandMultiplier + 1);
}

// The same draw on a seed the caller holds: a loop that draws at every turn keeps RandSeed
// in a local and puts it back after (or before anything else draws). In a register, the
// seed is not read back from memory after every store through a byte pointer.
inline uint16_t Random(uint16_t n, uint32_t& seed) {
    seed = seed * kRandMultiplier + 1;
    return RandomOf(n, seed);
}
// 0 when n = 0, the seed still advancing. Inline: a match frame draws a few hundred times.
inline uint16_t Random(uint16_t n) { return Random(n, RandSeed); }

// Random(n, seed) == k, tested without the multiply: the seeds (after the step) that give k
// are one run, from ceil(k * 2^32 / n) up to but not including ceil((k + 1) * 2^32 / n), so
// one subtraction and one unsigned comparison decide it.
template <uint16_t n, uint16_t k>
struct DrawRun {
    static_assert(n >= 2 && k < n, "a range of two or more, and a value in it");
    static constexpr uint32_t first = uint32_t(((uint64_t(k) << 32) + n - 1) / n);
    static constexpr uint32_t seeds = uint32_t((((uint64_t(k) + 1) << 32) + n - 1) / n - first);
};
template <uint16_t n, uint16_t k>
inline bool RandomIs(uint32_t& seed) {
    seed = seed * kRandMultiplier + 1;
    return seed - DrawRun<n, k>::first < DrawRun<n, k>::seeds;
}

// k steps of the seed as one: seed * kRandMultiplier^k + (1 + kRandMultiplier + ... +
// kRandMultiplier^(k-1)), for k up to N. A step is a multiply and an add, so any number of
// them compose into one of the same form: the seeds of a run of draws can all be made from
// the seed before the run, side by side.
template <int N>
struct SeedJumps {
    uint32_t multiplier[N + 1];
    uint32_t addend[N + 1];
    constexpr SeedJumps() : multiplier{1}, addend{0} {
        for (int k = 1; k <= N; ++k) {
            multiplier[k] = multiplier[k - 1] * kRandMultiplier;
            addend[k] = addend[k - 1] * kRandMultiplier + 1;
        }
    }
    // The seed k steps on from seed.
    constexpr uint32_t After(int k, uint32_t seed) const { return seed * multiplier[k] + addend[k]; }
};

}  // namespace pc
