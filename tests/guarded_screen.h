// A 64,000-byte drawing target with guard bytes on both sides, so a write outside it shows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/video.h"

namespace datatest {

class GuardedScreen {
public:
    static constexpr size_t kGuard = 4096;
    static constexpr uint8_t kUntouched = 0xAA;

    uint8_t* target() { return bytes_.data() + kGuard; }

    // Indices (relative to the target, guards included) of every byte that changed.
    std::vector<long> Changed() const {
        std::vector<long> changed;
        for (size_t i = 0; i < bytes_.size(); ++i) {
            if (bytes_[i] != kUntouched) changed.push_back(long(i) - long(kGuard));
        }
        return changed;
    }

    // Nothing was written before or after the target.
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i) {
            if (bytes_[i] != kUntouched || bytes_[kGuard + ScreenSize + i] != kUntouched) return false;
        }
        return true;
    }

private:
    std::vector<uint8_t> bytes_ = std::vector<uint8_t>(ScreenSize + 2 * kGuard, kUntouched);
};

}  // namespace datatest
