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
// The same draw on a seed the caller holds: a loop that draws at every turn keeps RandSeed
// in a local and puts it back after (or before anything else draws). In a register, the
// seed is not read back from memory after every store through a byte pointer.
inline uint16_t Random(uint16_t n, uint32_t& seed) {
    seed = seed * kRandMultiplier + 1;
    return uint16_t((uint64_t(seed) * n) >> 32);
}
// 0 when n = 0, the seed still advancing. Inline: a match frame draws a few hundred times.
inline uint16_t Random(uint16_t n) { return Random(n, RandSeed); }

}  // namespace pc
