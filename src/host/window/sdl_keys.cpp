/*
 * Maps SDL scancodes and key names through USB usages, and times a held key's repeats from the
 * caller's clock.
 */
#include "host/window/sdl_keys.h"

#include "host/settings/key_names.h"

namespace host {

std::optional<KeyCode> PcKeyFor(SDL_Scancode scancode) { return PcKeyForUsage(KeyUsage(scancode)); }

SDL_Scancode ScancodeForName(std::string_view name) { return SDL_Scancode(UsageForName(name)); }

std::vector<uint8_t> PauseBytes() { return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}; }

void Typematic::Pressed(KeyCode key, uint64_t now_us) {
    held_ = true;
    key_ = key;
    next_us_ = now_us + kDelayUs;
}

void Typematic::Released(KeyCode key) {
    if (held_ && key == key_) held_ = false;
}

void Typematic::Repeats(uint64_t now_us, std::vector<uint8_t>& out) {
    if (!held_) return;
    // Due times advance from the schedule, so a late call catches up: pressed at 0, asked at
    // 600000, it appends two codes.
    while (next_us_ <= now_us) {
        AppendMake(key_, out);
        next_us_ += kIntervalUs;
    }
}

}  // namespace host
