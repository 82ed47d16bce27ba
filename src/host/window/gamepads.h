// Gamepads as keyboard keys. The first pad plays blue, the second red; a pad plugged in
// later takes the first free place, so one keyboard player and one pad player share a
// game as two keyboard players would.
//
// A pad cannot know what the program is doing, but the PC can tell who reads its
// keyboard: while the program has its own handler on interrupt 9 it reads scan codes
// from the port (a match), and the pad is that player's keys; while the BIOS handler
// is in place the program reads characters (the menus, the prompts), and the pad is the
// cursor keys, Enter and Esc. A key goes up as the key it went down as, whichever reads
// the keyboard by then.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "host/settings/keys.h"

namespace host {

enum class PadInput : uint8_t { Up, Down, Left, Right, Mine, Cancel, Start, Back };
constexpr int kPadInputs = 8;
constexpr int kPadPlaces = 2;   // 0 plays blue, 1 plays red

// The left stick counts as the d-pad once it is this far from the middle, the right
// trigger as button A once it is this far in.
constexpr int kStickDeadZone = 12000;
constexpr int kTriggerPressed = 16000;

// What an input stands for. program_reads_port: the program has its own keyboard handler.
std::optional<KeyCode> PadKey(int place, PadInput input, bool program_reads_port);
std::optional<PadInput> PadInputForButton(SDL_GameControllerButton button);

struct PadKeyEvent {
    KeyCode key;
    bool down = false;
    constexpr bool operator==(const PadKeyEvent&) const = default;
};

// The pads plugged in, by SDL instance id, and what each holds down.
class Gamepads {
public:
    // A pad was plugged in: its place (0 blue, 1 red), or -1 when both are taken.
    int Attach(int32_t id);
    // A pad went away: the keys it held go up.
    void Detach(int32_t id, std::vector<PadKeyEvent>& out);
    void Button(int32_t id, SDL_GameControllerButton button, bool down, bool program_reads_port,
                std::vector<PadKeyEvent>& out);
    void Axis(int32_t id, SDL_GameControllerAxis axis, int value, bool program_reads_port,
              std::vector<PadKeyEvent>& out);
    // Every held key goes up (the window lost the keyboard).
    void ReleaseAll(std::vector<PadKeyEvent>& out);
    int PlaceOf(int32_t id) const;

private:
    struct Pad {
        bool plugged = false;
        int32_t id = -1;
        bool button[kPadInputs] = {};
        bool analog[kPadInputs] = {};   // the stick's directions and the trigger
        bool held[kPadInputs] = {};     // down on the virtual keyboard
        KeyCode sent[kPadInputs] = {};  // the key each held input went down as
    };
    void Update(int place, PadInput input, bool program_reads_port,
                std::vector<PadKeyEvent>& out);
    Pad pads_[kPadPlaces];
};

}  // namespace host
