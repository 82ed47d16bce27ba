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
};

enum class ClockKind : uint8_t { Virtual, Real };
std::unique_ptr<HeadlessClock> MakeHeadlessClock(ClockKind kind);

}  // namespace host
