// The headless part of a session: a virtual clock that only delays and script waits move,
// keys only from the input script, no window and no audio device. With KORVELT_REALTIME the
// clock is the real one instead, and delays and waits sleep (headless_clock.h).
#pragma once
#include <memory>

#include "host/session/headless_clock.h"
#include "host/session/host_session.h"

namespace host {

class HeadlessPart : public SessionPart {
public:
    bool Open(HostSession& session, const HostSettings& settings, std::string& error) override;
    uint64_t NowMicros() override { return clock_->NowMicros(); }
    void Delay(uint32_t ms) override;
    uint64_t BaseTimeOfDayMs() override;
    void PresentFrame() override;
    // Without a script's wait no key can come.
    bool AwaitInput(std::optional<uint64_t> deadline) override;
    bool RealTime() const override { return realtime_; }
    void Idle(uint32_t ms) override;
    void MatchDelay() override;
    void ResumeClock(uint64_t now_us) override { clock_->Set(now_us); }

private:
    // Moves the clock to target_us, serving the connection as it goes.
    void WaitServing(uint64_t target_us);

    HostSession* session_ = nullptr;
    uint32_t clock_hundredths_ = 0;
    uint32_t frame_ms_ = 0;
    bool realtime_ = false;
    std::unique_ptr<HeadlessClock> clock_ = MakeHeadlessClock(ClockKind::Virtual);
};

// A session without a window.
inline std::unique_ptr<HostSession> MakeHeadlessSession() {
    return std::make_unique<HostSession>(std::make_unique<HeadlessPart>());
}

}  // namespace host
