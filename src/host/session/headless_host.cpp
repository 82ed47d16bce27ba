#include "host/session/headless_host.h"

#include <chrono>
#include <thread>

#include "host/session/end_signals.h"
#include "platform/machine.h"

namespace host {

namespace {
// A delay this long or longer serves the network while it lasts, in steps of this.
constexpr uint32_t kLongDelayMs = 100;
constexpr uint64_t kServeStepUs = 5000;
}

void HeadlessPart::WaitServing(uint64_t target_us) {
    // A long wait (a key read's, a long delay) keeps the connection served; a frame's pace
    // is left as it is.
    while (NowMicros() < target_us && !EndSignalPending()) {
        const uint64_t now = NowMicros();
        clock_->AdvanceTo(target_us - now > kServeStepUs ? now + kServeStepUs : target_us);
        session_->ServeNetwork();
    }
}

bool HeadlessPart::Open(HostSession& session, const HostSettings& settings, std::string&) {
    session_ = &session;
    clock_hundredths_ = settings.machine.clock_hundredths;
    frame_ms_ = settings.frame_ms;
    realtime_ = settings.realtime;
    clock_ = MakeHeadlessClock(settings.realtime ? ClockKind::Real : ClockKind::Virtual);
    return true;
}

uint64_t HeadlessPart::BaseTimeOfDayMs() { return uint64_t(clock_hundredths_) * 10 + NowMicros() / 1000; }

void HeadlessPart::PresentFrame() {
    // A networked match's clock moves the frame's time itself.
    if (!session_->MatchClockOn()) clock_->AdvanceTo(NowMicros() + uint64_t(frame_ms_) * 1000);
}

void HeadlessPart::Idle(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void HeadlessPart::MatchDelay() {
    if (session_->ScriptSpent()) session_->EndScript();
}

void HeadlessPart::Delay(uint32_t ms) {
    if (session_->ScriptSpent()) session_->EndScript();
    if (ms >= kLongDelayMs) WaitServing(NowMicros() + uint64_t(ms) * 1000);
    else clock_->AdvanceTo(NowMicros() + uint64_t(ms) * 1000);
}

bool HeadlessPart::AwaitInput(std::optional<uint64_t> deadline) {
    // A wait while the program waits for a key lets its time pass at once.
    if (!deadline) return false;
    WaitServing(*deadline);
    return true;
}

}  // namespace host
