// The host the PC runs on. Until one is set, a host with a clock that never moves and no
// input stands in, so a device can be exercised without a machine around it.
#include "platform/host.h"

namespace pc {

namespace {

class NoHost final : public Host {
public:
    uint64_t NowMicros() override { return 0; }
    uint32_t TimeOfDayHundredths() override { return 0; }
    void Delay(uint32_t) override {}
    void InputPoint(InputPointKind) override {}
    void FrameShown(const DisplayView&, uint32_t) override {}
    void DisplayChanged(const DisplayView&) override {}
    void AudioOut(const AudioBlock&) override {}
    bool TakesAudio() override { return false; }
    void ProgramEnding(int) override {}
};

NoHost Idle;

}  // namespace

Host* CurrentHostSet = &Idle;

void SetHost(Host* host) { CurrentHostSet = host != nullptr ? host : &Idle; }

}  // namespace pc
