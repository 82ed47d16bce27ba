// The headless host: a virtual clock that only delays and script waits move, keys only
// from the input script, no window and no audio device. With KORVELT_REALTIME the clock is
// the real one instead, and delays and waits sleep.
#pragma once
#include <chrono>

#include "host/host_session.h"

namespace host {

class HeadlessHost : public HostSession {
public:
    uint64_t NowMicros() override;
    void Delay(uint32_t ms) override;
    void WaitForInput() override;
    void DisplayChanged() override {}

protected:
    void PresentFrame() override;
    uint64_t BaseTimeOfDayMs() override;

private:
    // Moves the virtual clock, serving the PC's interrupts (the sound card) as it goes.
    // serve_net: a long wait, during which the connection is served.
    void AdvanceTo(uint64_t target_us, bool serve_net = false);
    uint64_t now_us_ = 0;
    std::chrono::steady_clock::time_point real_start_ = std::chrono::steady_clock::now();
};

}  // namespace host
