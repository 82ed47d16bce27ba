#include "host/session/headless_clock.h"

#include <chrono>
#include <thread>

#include "host/session/end_signals.h"
#include "platform/machine.h"

namespace host {

namespace {

// The virtual clock moves in steps no longer than this, so the sound card's interrupts
// come as often as they would in real time (each at the step where it falls due).
constexpr uint64_t kClockStepUs = 1000;
// Against the real clock a wait sleeps in steps no longer than this, so that the sound
// card, whose blocks last 23 ms, is served in time without the process spinning.
constexpr uint64_t kRealSleepStepUs = 5000;

class VirtualClock final : public HeadlessClock {
public:
    uint64_t NowMicros() const override { return now_us_; }
    void AdvanceTo(uint64_t target_us) override { StepVirtualClock(now_us_, target_us); }
    void Set(uint64_t now_us) override { now_us_ = now_us; }

private:
    uint64_t now_us_ = 0;
};

class RealClock final : public HeadlessClock {
public:
    uint64_t NowMicros() const override {
        const auto since = std::chrono::steady_clock::now() - start_;
        return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(since).count() + shift_us_);
    }
    void Set(uint64_t now_us) override { shift_us_ += int64_t(now_us) - int64_t(NowMicros()); }
    void AdvanceTo(uint64_t target_us) override {
        for (uint64_t now = NowMicros(); now < target_us && !EndSignalPending(); now = NowMicros()) {
            const uint64_t left = target_us - now;
            std::this_thread::sleep_for(std::chrono::microseconds(left < kRealSleepStepUs ? left : kRealSleepStepUs));
            pc::ServeDevices();
        }
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    int64_t shift_us_ = 0;
};

}  // namespace

void StepVirtualClock(uint64_t& now_us, uint64_t target_us) {
    while (now_us < target_us && !EndSignalPending()) {
        const uint64_t due = pc::DevicesDueAt(now_us);
        const uint64_t until = due < target_us ? due : target_us;
        uint64_t next = now_us + kClockStepUs;
        if (until > next) next = now_us + (until - now_us + kClockStepUs - 1) / kClockStepUs * kClockStepUs;
        now_us = next < target_us ? next : target_us;
        pc::ServeDevices();
    }
}

namespace {

struct ClockModule {
    ClockKind kind;
    std::unique_ptr<HeadlessClock> (*make)();
};

constexpr ClockModule kClockModules[] = {
    {ClockKind::Virtual, [] { return std::unique_ptr<HeadlessClock>(new VirtualClock); }},
    {ClockKind::Real, [] { return std::unique_ptr<HeadlessClock>(new RealClock); }},
};

}  // namespace

std::unique_ptr<HeadlessClock> MakeHeadlessClock(ClockKind kind) {
    for (const ClockModule& module : kClockModules)
        if (module.kind == kind) return module.make();
    return kClockModules[0].make();
}

}  // namespace host
