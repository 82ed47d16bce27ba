#include "host/headless_host.h"

#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"

namespace host {

namespace {
// The clock moves in steps no longer than this, so the sound card's interrupts come as
// often as they would in real time.
constexpr uint64_t kClockStepUs = 1000;
}

void HeadlessHost::AdvanceTo(uint64_t target_us) {
    while (now_us_ < target_us) {
        now_us_ = target_us - now_us_ > kClockStepUs ? now_us_ + kClockStepUs : target_us;
        pc::ServiceInterrupts();
    }
}

uint64_t HeadlessHost::BaseTimeOfDayMs() {
    return uint64_t(settings_.clock_hundredths) * 10 + now_us_ / 1000;
}

void HeadlessHost::PresentFrame() {
    point_taken_ = false;
    AdvanceTo(now_us_ + uint64_t(settings_.frame_ms) * 1000);
}

void HeadlessHost::Delay(uint32_t ms) {
    point_taken_ = false;
    if (!ending_ && !pc::ExitProceduresRunning() && player_.Exhausted()) EndScript();
    AdvanceTo(now_us_ + uint64_t(ms) * 1000);
    PassPoint(false);
    point_taken_ = true;
}

void HeadlessHost::WaitForInput() {
    point_taken_ = false;
    PassPoint(false);
    for (;;) {
        if (delivered_ || pc::KeyboardBytesWaiting() || pc::CloseRequested()) return;
        // A wait while the program waits for a key lets its time pass at once.
        if (const auto deadline = player_.WaitDeadline()) {
            AdvanceTo(*deadline);
            player_.CompleteWait(now_us_);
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
