#include "host/headless_host.h"

#include <thread>

#include "host/end_signals.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"

namespace host {

namespace {
// The clock moves in steps no longer than this, so the sound card's interrupts come as
// often as they would in real time.
constexpr uint64_t kClockStepUs = 1000;
// Against the real clock a wait sleeps in steps no longer than this, so that the sound
// card, whose blocks last 23 ms, is served in time without the process spinning.
constexpr uint64_t kRealSleepStepUs = 5000;
// A delay this long or longer serves the network while it lasts.
constexpr uint32_t kLongDelayMs = 100;
}

uint64_t HeadlessHost::NowMicros() {
    if (!settings_.realtime) return now_us_;
    const auto since = std::chrono::steady_clock::now() - real_start_;
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

void HeadlessHost::AdvanceTo(uint64_t target_us, bool serve_net) {
    if (settings_.realtime) {
        for (uint64_t now = NowMicros(); now < target_us && !EndSignalPending();
             now = NowMicros()) {
            const uint64_t left = target_us - now;
            const uint64_t sleep_us = left < kRealSleepStepUs ? left : kRealSleepStepUs;
            std::this_thread::sleep_for(std::chrono::microseconds(sleep_us));
            pc::ServiceInterrupts();
            // A long wait (a key read's, a long delay) keeps the connection served; a
            // frame's pace is left as it is.
            if (serve_net) ServeNet();
        }
        return;
    }
    // A signal cuts the time short: the close it asks for comes at the point that follows.
    while (now_us_ < target_us && !EndSignalPending()) {
        now_us_ = target_us - now_us_ > kClockStepUs ? now_us_ + kClockStepUs : target_us;
        pc::ServiceInterrupts();
    }
}

uint64_t HeadlessHost::BaseTimeOfDayMs() {
    return uint64_t(settings_.clock_hundredths) * 10 + NowMicros() / 1000;
}

void HeadlessHost::PresentFrame() {
    point_taken_ = false;
    AdvanceTo(NowMicros() + uint64_t(settings_.frame_ms) * 1000);
}

void HeadlessHost::Delay(uint32_t ms) {
    point_taken_ = false;
    // A guest's script only sends its player's keys: the host's stream ends the program.
    if (!ending_ && !pc::ExitProceduresRunning() && player_.Exhausted() && net_guest_ == nullptr)
        EndScript();
    AdvanceTo(NowMicros() + uint64_t(ms) * 1000, ms >= kLongDelayMs);
    PassPoint(false);
    point_taken_ = true;
}

void HeadlessHost::WaitForInput() {
    point_taken_ = false;
    PassPoint(false);
    // A guest's key comes from the host's stream, at the point the host had it.
    if (net_guest_ != nullptr) return;
    for (;;) {
        if (delivered_ || pc::KeyboardBytesWaiting() || pc::CloseRequested()) return;
        if (TakeSignal()) return;
        // A wait while the program waits for a key lets its time pass at once.
        if (const auto deadline = player_.WaitDeadline()) {
            AdvanceTo(*deadline, true);
            if (TakeSignal()) return;
            player_.CompleteWait(NowMicros());
            continue;
        }
        // A program already ending that waits for a key gets none: it is answered as a
        // closed window answers, so that it can finish.
        if (ending_ || pc::ExitProceduresRunning()) {
            pc::RequestClose();
            return;
        }
        EndScript();
    }
}

}  // namespace host
