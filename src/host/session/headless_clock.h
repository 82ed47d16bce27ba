// The headless host's clocks, one chosen from a table at start (KORVELT_REALTIME): the
// virtual clock, which only delays and script waits move, or the real one, whose waits
// sleep. Either serves the PC's devices as its time passes, and stops short when a signal
// asks the program to end (the close it asks for comes at the point that follows).
#pragma once
#include <cstdint>
#include <memory>

namespace host {

class HeadlessClock {
public:
    virtual ~HeadlessClock() = default;
    // Microseconds since the clock was made.
    virtual uint64_t NowMicros() const = 0;
    // Lets time pass until target_us.
    virtual void AdvanceTo(uint64_t target_us) = 0;
    // Goes on from now_us (a networked match's clock, taken back after the match).
    virtual void Set(uint64_t now_us) = 0;
};

// Moves a virtual clock from now_us to target_us in steps of at most 1 ms, serving the
// devices at each step they are due at (the steps before it pass at once: serving them
// there would change nothing), so that the sound card's interrupts come as in real time.
// Stops short when a signal asks the program to end.
void StepVirtualClock(uint64_t& now_us, uint64_t target_us);

enum class ClockKind : uint8_t { Virtual, Real };
std::unique_ptr<HeadlessClock> MakeHeadlessClock(ClockKind kind);

}  // namespace host
