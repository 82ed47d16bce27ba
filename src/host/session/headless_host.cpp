#include "host/session/headless_host.h"

#include "host/session/end_signals.h"
#include "platform/machine.h"

namespace host {

namespace {
// A delay this long or longer serves the network while it lasts, in steps of this.
constexpr uint32_t kLongDelayMs = 100;
constexpr uint64_t kServeStepUs = 5000;
}

void HeadlessHost::WaitServing(uint64_t target_us) {
    // A long wait (a key read's, a long delay) keeps the connection served; a frame's pace
    // is left as it is.
    while (NowMicros() < target_us && !EndSignalPending()) {
        const uint64_t now = NowMicros();
        clock_->AdvanceTo(target_us - now > kServeStepUs ? now + kServeStepUs : target_us);
        ServeNetwork();
    }
}

bool HeadlessHost::Open(const HostSettings& settings, Script script, std::string& error) {
    clock_ = MakeHeadlessClock(settings.realtime ? ClockKind::Real : ClockKind::Virtual);
    return HostSession::Open(settings, std::move(script), error);
}

uint64_t HeadlessHost::BaseTimeOfDayMs() {
    return uint64_t(settings_.machine.clock_hundredths) * 10 + NowMicros() / 1000;
}

void HeadlessHost::PresentFrame() {
    clock_->AdvanceTo(NowMicros() + uint64_t(settings_.frame_ms) * 1000);
}

void HeadlessHost::Delay(uint32_t ms) {
    // A guest's script only sends its player's keys: the host's stream ends the program.
    if (!ending_ && !pc::ProgramFinishing() && player_.Exhausted() && !Online().Guest())
        EndScript();
    if (ms >= kLongDelayMs) WaitServing(NowMicros() + uint64_t(ms) * 1000);
    else clock_->AdvanceTo(NowMicros() + uint64_t(ms) * 1000);
}

void HeadlessHost::WaitForKey() {
    // A guest's key comes from the host's stream, at the point the host had it.
    if (Online().Guest()) return;
    for (;;) {
        if (delivered_ || pc::KeyboardHolding() || pc::ClosePressed()) return;
        if (TakeSignal()) return;
        // A wait while the program waits for a key lets its time pass at once.
        if (const auto deadline = player_.WaitDeadline()) {
            WaitServing(*deadline);
            if (TakeSignal()) return;
            player_.CompleteWait(NowMicros());
            continue;
        }
        // A program already ending that waits for a key gets none: it is answered as a
        // closed window answers, so that it can finish.
        if (ending_ || pc::ProgramFinishing()) {
            pc::PressClose();
            return;
        }
        EndScript();
    }
}

}  // namespace host
