/*
 * Moves a match's virtual time by the amount asked, then holds the caller until real time has come
 * as far from a common origin, which Start sets and Advance renews after a long lag.
 */
#include "host/session/match_clock.h"

#include "host/session/headless_clock.h"

namespace host {

namespace {
// Further behind real time than this, a side's pace starts again from where it is.
constexpr auto kMostBehind = std::chrono::milliseconds(100);
}

void MatchClock::Start(uint64_t now_us, bool paced) {
    on_ = true;
    paced_ = paced;
    now_us_ = origin_us_ = now_us;
    origin_ = Clock::now();
    slowed_us_ = 0;
}

void MatchClock::Advance(uint64_t us, bool replaying, const std::function<void(uint32_t ms)>& idle) {
    StepVirtualClock(now_us_, now_us_ + us);
    if (!paced_ || replaying) return;
    // With origin_us_ at 1,000,000, now_us_ at 1,020,000 and slowed_us_ at 3,000, the wait ends 23
    // ms after origin_.
    const Clock::time_point due =
        origin_ + std::chrono::microseconds(now_us_ - origin_us_ + slowed_us_);
    Clock::time_point now = Clock::now();
    if (now > due + kMostBehind) {
        origin_ = now;
        origin_us_ = now_us_;
        slowed_us_ = 0;
        return;
    }
    while (now < due) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
        idle(uint32_t(left < 2 ? 1 : 2));
        now = Clock::now();
    }
}

}  // namespace host
