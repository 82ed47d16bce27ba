// What the virtual PC asks of the host that runs it. A host is one implementation of this
// interface (sdl, headless); the PC calls it and never knows which it is.
#pragma once
#include <cstdint>

namespace pc {

class Host {
public:
    virtual ~Host() = default;

    // The present, in microseconds since boot: real time, or the virtual clock.
    virtual uint64_t NowMicros() = 0;
    // Time of day in hundredths of a second since midnight (recorded as a clock line).
    virtual uint32_t TimeOfDayHundredths() = 0;
    // Lets ms milliseconds pass (sleep, or advance the virtual clock). Delay is an input
    // point, which the host takes at its end.
    virtual void Delay(uint32_t ms) = 0;
    // An input point: key bytes due now go to the keyboard controller.
    virtual void InputPoint() = 0;
    // The console read found no key: wait until input arrives, feeding it in (one input
    // point). May end the program (script exhausted, window closed).
    virtual void WaitForInput() = 0;
    // A frame was copied to video memory (after the copy, before its input point).
    virtual void FrameShown(const uint8_t* video_memory, uint32_t frame_number) = 0;
    // The video mode or the text screen changed.
    virtual void DisplayChanged() = 0;
    // Audio produced by the sound card: signed 16-bit mono at rate_hz.
    virtual void AudioOut(const int16_t* samples, uint32_t count, uint32_t rate_hz) = 0;
    // The program is ending with this code (window closes, files are flushed).
    virtual void ProgramEnding(int code) = 0;
};

void SetHost(Host* host);
Host& CurrentHost();

}  // namespace pc
