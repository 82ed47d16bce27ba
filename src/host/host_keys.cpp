/*
 * Keeps the window's own actions, each tied to one scancode. A HostKeys starts from the defaults
 * in the table, Configure lays the player's settings over them and refuses a clash, and ActionFor
 * turns a pressed scancode back into its action. Defaults and settings both go through
 * HostKeyScancode, so a key outside the eligible list never gets a real scancode here.
 */
#include "host/host_keys.h"

#include <array>

#include "host/keys.h"

namespace host {
namespace {

// The rows stand in HostAction order: Configure uses an action's number as the row index when it
// names a clash. The assertion below checks the count, not the order.
constexpr std::array kHostKeys{
    HostKeyInfo{HostAction::FullScreen, "key_fullscreen", "F11", "full screen on and off (Alt+Enter too)"},
    HostKeyInfo{HostAction::Shot, "key_shot", "F12", "a screenshot into capture/"},
    HostKeyInfo{HostAction::Gif, "key_gif", "F10", "starts an animated GIF into capture/; again completes it"},
    HostKeyInfo{HostAction::Pause, "key_pause", "Pause", "freezes the game (the pad's Guide button too); again goes on"},
    HostKeyInfo{HostAction::VolumeDown, "key_volume_down", "F8", "the volume 10% lower"},
    HostKeyInfo{HostAction::VolumeUp, "key_volume_up", "F9", "the volume 10% higher"},
    HostKeyInfo{HostAction::Mute, "key_mute", "F7", "sound off and on"},
};
static_assert(kHostKeys.size() == kHostActions);

struct NamedScancode {
    std::string_view name;
    SDL_Scancode scancode;
};
constexpr std::array kEligible{
    NamedScancode{"F1", SDL_SCANCODE_F1},       NamedScancode{"F2", SDL_SCANCODE_F2},
    NamedScancode{"F3", SDL_SCANCODE_F3},       NamedScancode{"F4", SDL_SCANCODE_F4},
    NamedScancode{"F5", SDL_SCANCODE_F5},       NamedScancode{"F6", SDL_SCANCODE_F6},
    NamedScancode{"F7", SDL_SCANCODE_F7},       NamedScancode{"F8", SDL_SCANCODE_F8},
    NamedScancode{"F9", SDL_SCANCODE_F9},       NamedScancode{"F10", SDL_SCANCODE_F10},
    NamedScancode{"F11", SDL_SCANCODE_F11},     NamedScancode{"F12", SDL_SCANCODE_F12},
    NamedScancode{"Pause", SDL_SCANCODE_PAUSE}, NamedScancode{"ScrollLock", SDL_SCANCODE_SCROLLLOCK},
    NamedScancode{"Insert", SDL_SCANCODE_INSERT}, NamedScancode{"Delete", SDL_SCANCODE_DELETE},
    NamedScancode{"Home", SDL_SCANCODE_HOME},   NamedScancode{"End", SDL_SCANCODE_END},
    NamedScancode{"PageUp", SDL_SCANCODE_PAGEUP}, NamedScancode{"PageDown", SDL_SCANCODE_PAGEDOWN},
};

}  // namespace

std::span<const HostKeyInfo> HostKeyTable() { return kHostKeys; }

SDL_Scancode HostKeyScancode(std::string_view name) {
    for (const NamedScancode& entry : kEligible) {
        if (SameKeyName(entry.name, name)) return entry.scancode;
    }
    return SDL_SCANCODE_UNKNOWN;
}

// A default name has to be in kEligible, or its action would start as SDL_SCANCODE_UNKNOWN.
HostKeys::HostKeys() {
    for (const HostKeyInfo& info : kHostKeys) scancodes_[size_t(info.action)] = HostKeyScancode(info.key);
}

bool HostKeys::Configure(const std::vector<std::pair<std::string, std::string>>& keys,
                         std::string& error) {
    // All settings go in before the comparison, so two actions can swap keys: Mute on F8 with
    // VolumeDown on F7 passes. After a false return the clashing keys are still stored.
    for (const auto& [setting, key] : keys) {
        for (const HostKeyInfo& info : kHostKeys) {
            if (setting == info.setting) scancodes_[size_t(info.action)] = HostKeyScancode(key);
        }
    }
    // Defaults count too: key_shot = F11 alone clashes with key_fullscreen's default.
    for (size_t a = 0; a < kHostActions; ++a) {
        for (size_t b = a + 1; b < kHostActions; ++b) {
            if (scancodes_[a] == scancodes_[b]) {
                error = std::string(kHostKeys[a].setting) + " and " + kHostKeys[b].setting +
                        " are the same key (" + SDL_GetScancodeName(scancodes_[a]) + ")";
                return false;
            }
        }
    }
    return true;
}

// Configure's check leaves at most one action per key, so the first match is the answer.
std::optional<HostAction> HostKeys::ActionFor(SDL_Scancode scancode) const {
    for (size_t a = 0; a < kHostActions; ++a) {
        if (scancodes_[a] == scancode) return HostAction(a);
    }
    return std::nullopt;
}

}  // namespace host
