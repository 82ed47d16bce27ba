/*
 * Decides which key sets off which window action. The table gives each action its setting name and
 * default key; the constructor fills keys_ from it, Configure lays the player's settings over that
 * and looks for clashes, and ActionFor searches the result. An action's number is its index in
 * keys_.
 */
#include "host/settings/window_keys.h"

#include <array>

namespace host {
namespace {

// Rows stand in WindowAction's order: Configure names a clash by using an action's number as the
// row number, and the assert below checks the count alone.
constexpr std::array kWindowKeys{
    WindowKeyInfo{WindowAction::FullScreen, "key_fullscreen", "F11", "full screen on and off (Alt+Enter too)"},
    WindowKeyInfo{WindowAction::Shot, "key_shot", "F12", "a screenshot into capture/"},
    WindowKeyInfo{WindowAction::Gif, "key_gif", "F10", "starts an animated GIF into capture/; again completes it"},
    WindowKeyInfo{WindowAction::Pause, "key_pause", "Pause", "freezes the game (the pad's Guide button too); again goes on"},
    WindowKeyInfo{WindowAction::VolumeDown, "key_volume_down", "F8", "the volume 10% lower"},
    WindowKeyInfo{WindowAction::VolumeUp, "key_volume_up", "F9", "the volume 10% higher"},
    WindowKeyInfo{WindowAction::Mute, "key_mute", "F7", "sound off and on"},
    WindowKeyInfo{WindowAction::Help, "key_help", "F1", "the keys over the picture, the game frozen; any key goes on"},
};
static_assert(kWindowKeys.size() == kWindowActions);

// The keys that type nothing, by their names in key_names.cpp.
constexpr std::array<std::string_view, 20> kEligible{
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Pause", "ScrollLock", "Insert", "Delete", "Home", "End", "PageUp", "PageDown",
};

}  // namespace

std::span<const WindowKeyInfo> WindowKeyTable() { return kWindowKeys; }

KeyUsage WindowKeyUsage(std::string_view name) {
    for (const std::string_view eligible : kEligible) {
        if (SameKeyName(eligible, name)) return UsageForName(eligible);
    }
    return kNoKey;
}

WindowKeys::WindowKeys() {
    for (const WindowKeyInfo& info : kWindowKeys) keys_[size_t(info.action)] = WindowKeyUsage(info.key);
}

bool WindowKeys::Configure(const std::vector<std::pair<std::string, std::string>>& keys,
                         std::string& error) {
    for (const auto& [setting, key] : keys) {
        for (const WindowKeyInfo& info : kWindowKeys) {
            // Settings are applied in order, so a name given twice keeps its last key.
            if (setting == info.setting) keys_[size_t(info.action)] = WindowKeyUsage(key);
        }
    }
    // The clash check waits until all settings are in, so two actions can trade keys: key_shot =
    // F10 with key_gif = F12 passes. On false the new keys stay in keys_.
    for (size_t a = 0; a < kWindowActions; ++a) {
        for (size_t b = a + 1; b < kWindowActions; ++b) {
            if (keys_[a] == keys_[b]) {
                error = std::string(kWindowKeys[a].setting) + " and " + kWindowKeys[b].setting +
                        " are the same key (" + std::string(NameForUsage(keys_[a])) + ")";
                return false;
            }
        }
    }
    return true;
}

std::optional<WindowAction> WindowKeys::ActionFor(KeyUsage key) const {
    for (size_t a = 0; a < kWindowActions; ++a) {
        if (keys_[a] == key) return WindowAction(a);
    }
    return std::nullopt;
}

}  // namespace host
