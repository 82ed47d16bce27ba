// Input a test plays the window with, as a player would: KORVELT_WINDOW_KEYS, key names
// pushed into the window as if typed ("frame" waits for a ShowScreen, "ms:N" for N ms of
// real time), and KORVELT_WINDOW_PADS, SDL's virtual pads (virtual_pads.h). Both go in
// through SDL's event queue, so they take the real keyboard's and pads' way.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/virtual_pads.h"

namespace host {

class TestInput {
public:
    // False, with error set, on a pad word it does not know.
    bool Configure(const std::string& window_keys, const std::string& window_pads, std::string& error);
    // Pads worked by a test play whether or not the window has the keyboard.
    bool HasPads() const { return !pads_.Empty(); }
    void FrameShown();
    // The keys due now, pushed as events for the window window_id; real_us on the real clock.
    void PushKeys(uint64_t real_us, Uint32 window_id);
    // Runs the pad words due, one change at a time: true when one ran, and SDL's events
    // are to be taken before asking again.
    bool RunPads(bool program_owns_keyboard) { return pads_.Run(program_owns_keyboard); }

private:
    std::vector<std::string> keys_;   // still to push
    size_t next_key_ = 0;
    bool key_frame_ = false;          // a frame has been shown since the last "frame"
    uint64_t key_until_us_ = 0;       // an "ms:N" word holds the keys back till then
    VirtualPads pads_;
};

}  // namespace host
