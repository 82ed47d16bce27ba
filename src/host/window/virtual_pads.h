// Pads that are not there: SDL's virtual joysticks, plugged in and worked from
// KORVELT_WINDOW_PADS so that a test can play the window with gamepads. The words run
// in order at the host's input points:
//   plug            a new pad (the N-th plugged is pad N)
//   unplug:N        pad N goes away
//   N+BUTTON N-BUTTON   a button of pad N goes down / up (SDL's names: a, b, dpup, back...)
//   N:AXIS=VALUE    an axis of pad N (leftx, lefty, righttrigger...; -32768 to 32767)
//   frame, frame*K  wait for one / K more ShowScreen calls
//   match, menus    wait until the program has its own keyboard handler / the BIOS's is back
#pragma once
#include <SDL.h>

#include <string>
#include <vector>

namespace host {

class VirtualPads {
public:
    ~VirtualPads();
    // Reads the words; false, with error set, on one it does not know.
    bool Parse(const std::string& words, std::string& error);
    bool Empty() const { return steps_.empty(); }
    void FrameShown() { ++frames_; }
    // Runs the words due now, up to the first that changes a pad: true when it ran one,
    // and the host is to take SDL's events before it asks again, so that every change
    // reaches it as an event of its own.
    bool Run(bool program_reads_port);

private:
    enum class Kind { Plug, Unplug, Button, Axis, Frames, Match, Menus };
    struct Step {
        Kind kind;
        int pad = 0;       // from 1
        int which = 0;     // button or axis
        int value = 0;     // pressed (0/1), axis value, frames to wait
    };
    std::vector<Step> steps_;
    size_t next_ = 0;
    int frames_ = 0;               // ShowScreen calls since the current frame wait began
    std::vector<SDL_Joystick*> joysticks_;
};

}  // namespace host
