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
    void InputPoint() override {}
    void WaitForInput() override {}
    void FrameShown(const uint8_t*, uint32_t) override {}
    void DisplayChanged() override {}
    void AudioOut(const int16_t*, uint32_t, uint32_t) override {}
    void ProgramEnding(int) override {}
};

NoHost Idle;
Host* Current = &Idle;

}  // namespace

void SetHost(Host* host) { Current = host != nullptr ? host : &Idle; }

Host& CurrentHost() { return *Current; }

}  // namespace pc
