// SDL's keys as the PC keyboard's set-1 codes (an SDL scancode is the key's USB usage, as
// key_names.h has it), and the keyboard's typematic repeat.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/settings/keys.h"

namespace host {

// The PC key at an SDL scancode (position on the keyboard, not the character).
std::optional<KeyCode> PcKeyFor(SDL_Scancode scancode);
// The SDL scancode of a key name ("F12", "Enter"), for events a test pushes into the window.
SDL_Scancode ScancodeForName(std::string_view name);

// Pause sends E1 1D 45 E1 9D C5 when pressed and nothing when released.
std::vector<uint8_t> PauseBytes();

// The keyboard repeats the make code of the last key pressed while it is held: first after
// the typematic delay, then at the typematic rate. Releasing it stops the repeat; keys
// still held from before do not take it up again.
class Typematic {
public:
    static constexpr uint64_t kDelayUs = 500000;         // 500 ms
    static constexpr uint64_t kIntervalUs = 91743;         // 10.9 characters a second

    void Pressed(KeyCode key, uint64_t now_us);
    void Released(KeyCode key);
    // Make codes of the repeats due by now.
    void Repeats(uint64_t now_us, std::vector<uint8_t>& out);

private:
    bool held_ = false;
    KeyCode key_;
    uint64_t next_us_ = 0;
};

}  // namespace host
