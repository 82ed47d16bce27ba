// The clock of a match both sides of a networked game play: a virtual clock, moved only by
// the game's delays and frames as the headless one is, so that the same keys make the same
// frames and sound on both sides, and paced against real time, so that both sides play at
// the game's speed. A side that falls behind (held up, paused) does not race to catch up:
// its pace starts again from where it is.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

namespace host {

class MatchClock {
public:
    bool On() const { return on_; }
    uint64_t Now() const { return now_us_; }
    // From now_us, paced from this moment on (unless paced is false: a virtual clock's run).
    void Start(uint64_t now_us, bool paced);
    // The clock moves to now_us with a restored machine; its pace stays as it was.
    void Set(uint64_t now_us) { now_us_ = now_us; }
    // The next wait is longer by us.
    void Slow(uint32_t us) { slowed_us_ += us; }
    void Stop() { on_ = false; }
    // Lets us pass: the devices served as their time comes, then (unless replaying frames
    // already played) a wait until real time has caught up, idle(ms) called meanwhile.
    void Advance(uint64_t us, bool replaying, const std::function<void(uint32_t ms)>& idle);

private:
    using Clock = std::chrono::steady_clock;
    bool on_ = false;
    bool paced_ = false;
    uint64_t now_us_ = 0;
    uint64_t origin_us_ = 0;       // the clock's time at origin_
    Clock::time_point origin_;
    uint64_t slowed_us_ = 0;
};

}  // namespace host
