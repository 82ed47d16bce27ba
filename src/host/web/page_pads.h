// The page's gamepads (the Gamepad API's standard mapping) as keyboard keys, as in the
// window: the first pad plays blue, the second red, a pad plugged in later takes the first
// free place. While the program has its own keyboard handler (a match) a pad is its
// player's keys; while the BIOS reads the keyboard (the menus) it is the cursor keys, Enter
// and Esc. Start and Back are Enter and Esc everywhere; the Guide button is Pause.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "host/settings/keys.h"

namespace host {

// One pad as the page reads it: the standard mapping's buttons, the left stick and the
// right trigger (0 to 1).
struct PadReading {
    static constexpr int kButtons = 17;
    std::array<bool, kButtons> buttons{};
    double stick_x = 0, stick_y = 0;   // -1 to 1, down and right positive
    double trigger = 0;
};

// The standard mapping's button numbers.
namespace pad_button {
constexpr int kA = 0, kB = 1, kRightTrigger = 7, kBack = 8, kStart = 9;
constexpr int kUp = 12, kDown = 13, kLeft = 14, kRight = 15, kGuide = 16;
}

// As in the window: the stick counts as the d-pad past this much of its way, the trigger
// as button A past this much.
constexpr double kPadStickDeadZone = 12000.0 / 32767.0;
constexpr double kPadTriggerPressed = 16000.0 / 32767.0;

class PagePads {
public:
    static constexpr int kPlaces = 2;   // 0 plays blue, 1 plays red

    // The pad the page numbers `index` reads so now (its connected flag false when it
    // went away): key bytes for what changed go to out. True when its Guide button went
    // down (the window's pause).
    bool Poll(int index, bool connected, const PadReading& reading, bool program_reads_port,
              std::vector<uint8_t>& out);
    // Every held key goes up (the page lost the keyboard).
    void ReleaseAll(std::vector<uint8_t>& out);

private:
    enum Input { kUpInput, kDownInput, kLeftInput, kRightInput, kMine, kCancel, kStartInput, kBackInput, kInputs };
    struct Place {
        int index = -1;                 // the page's pad number, -1 when free
        std::array<bool, kInputs> held{};
        std::array<KeyCode, kInputs> sent{};   // the key each held input went down as
        bool guide = false;
    };
    Place places_[kPlaces];
};

}  // namespace host
