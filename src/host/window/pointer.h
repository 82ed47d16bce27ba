// The mouse pointer over the window: the game has no use for it, so it is hidden in full
// screen, and in a window once it has not moved for a while; a motion shows it again.
#pragma once
#include <cstdint>

namespace host {

class PointerRule {
public:
    static constexpr uint64_t kStillUs = 2000000;

    // The pointer moved over the window.
    void Moved(uint64_t now_us) { moved_us_ = now_us; }
    bool Visible(bool full_screen, uint64_t now_us) const {
        return !full_screen && now_us - moved_us_ < kStillUs;
    }

private:
    uint64_t moved_us_ = 0;   // the window opens with the pointer as still as it has been
};

}  // namespace host
