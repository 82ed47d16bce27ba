// The headless host: a virtual clock that only delays and script waits move, keys only
// from the input script, no window and no audio device. With KORVELT_REALTIME the clock is
// the real one instead, and delays and waits sleep (headless_clock.h).
#pragma once
#include <memory>

#include "host/session/headless_clock.h"
#include "host/session/host_session.h"

namespace host {

class HeadlessHost : public HostSession {
public:
    bool Open(const HostSettings& settings, Script script, std::string& error) override;
    uint64_t NowMicros() override { return clock_->NowMicros(); }
    void Delay(uint32_t ms) override;

protected:
    void PresentFrame() override;
    void WaitForKey() override;
    uint64_t BaseTimeOfDayMs() override;

private:
    // Moves the clock to target_us, serving the connection as it goes.
    void WaitServing(uint64_t target_us);
    std::unique_ptr<HeadlessClock> clock_ = MakeHeadlessClock(ClockKind::Virtual);
};

}  // namespace host
