// The headless host: a virtual clock that only delays and script waits move, keys only
// from the input script, no window and no audio device.
#pragma once
#include "host/host_session.h"

namespace host {

class HeadlessHost : public HostSession {
public:
    uint64_t NowMicros() override { return now_us_; }
    void Delay(uint32_t ms) override;
    void WaitForInput() override;
    void DisplayChanged() override {}

protected:
    void PresentFrame() override;
    uint64_t BaseTimeOfDayMs() override;

private:
    // Moves the virtual clock, serving the PC's interrupts (the sound card) as it goes.
    void AdvanceTo(uint64_t target_us);
    uint64_t now_us_ = 0;
};

}  // namespace host
