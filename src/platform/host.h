// What the virtual PC asks of the host that runs it. A host is one implementation of this
// interface (sdl, headless); the PC calls it and never knows which it is.
#pragma once
#include <cstdint>

#include "platform/display.h"

namespace pc {

// The places where input reaches the PC, each one input point.
enum class InputPointKind : uint8_t {
    Frame,     // a ShowScreen has completed (after FrameShown)
    Delay,     // a Delay has let its time pass
    KeyRead,   // a console read found a key waiting
    KeyWait,   // a console read found none: the host waits until input arrives
};

// The sound card's output as it produces it: signed 16-bit mono at rate_hz; sixteen_bit
// tells the card's mode, whose output is quieter (see the window's output level).
struct AudioBlock {
    const int16_t* samples = nullptr;
    uint32_t count = 0;
    uint32_t rate_hz = 0;
    bool sixteen_bit = true;
};

class Host {
public:
    virtual ~Host() = default;

    // The present, in microseconds since boot: real time, or the virtual clock.
    virtual uint64_t NowMicros() = 0;
    // Time of day in hundredths of a second since midnight (recorded as a clock line).
    virtual uint32_t TimeOfDayHundredths() = 0;
    // Lets ms milliseconds pass (sleep, or advance the virtual clock). Its input point
    // follows as InputPoint(Delay).
    virtual void Delay(uint32_t ms) = 0;
    // The one input point: key bytes due now go to the keyboard controller. KeyWait waits
    // until input arrives, feeding it in, and may end the program (script exhausted,
    // window closed).
    virtual void InputPoint(InputPointKind kind) = 0;
    // A frame was copied to video memory (its input point follows as InputPoint(Frame)).
    virtual void FrameShown(const DisplayView& view, uint32_t frame_number) = 0;
    // The video mode, the text screen or the cursor changed.
    virtual void DisplayChanged(const DisplayView& view) = 0;
    virtual void AudioOut(const AudioBlock& block) = 0;
    // Whether the host takes the card's output at all (asked as each transfer starts). When
    // not, the card plays as ever, its channel and its interrupts in time, and hands over
    // nothing.
    virtual bool TakesAudio() { return true; }
    // The program leaves a stretch of savable frames (platform/program_state.h), standing
    // at the input point of its last frame, where the host may save and restore. False when
    // the host restored the machine at an earlier frame of the stretch: the program goes on
    // from there.
    virtual bool SavableFramesEnding() { return true; }
    // The program is ending with this code (window closes, files are flushed).
    virtual void ProgramEnding(int code) = 0;
};

void SetHost(Host* host);
// The host set, never null. Inline: every delivery point and every block of the card's
// output asks for it.
extern Host* CurrentHostSet;
inline Host& CurrentHost() { return *CurrentHostSet; }

}  // namespace pc
