// The window's real clock: SDL's performance counter, in microseconds since Start. Read by
// the program's thread and the audio device's alike: after Start it only reads.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace host {

class RealClock {
public:
    void Start() {
        start_ = SDL_GetPerformanceCounter();
        hz_ = SDL_GetPerformanceFrequency();
    }
    uint64_t Micros() const {
        const uint64_t ticks = SDL_GetPerformanceCounter() - start_;
        return ticks / hz_ * 1000000 + ticks % hz_ * 1000000 / hz_;
    }

private:
    uint64_t start_ = 0;
    uint64_t hz_ = 1;
};

}  // namespace host
