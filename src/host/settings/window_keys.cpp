#include "host/settings/window_keys.h"

#include <array>


namespace host {
namespace {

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

struct NamedKey {
    std::string_view name;
    KeyUsage key;
};
// By their USB usage, as key_names.cpp has them.
constexpr std::array kEligible{
    NamedKey{"F1", 58},     NamedKey{"F2", 59},         NamedKey{"F3", 60},
    NamedKey{"F4", 61},     NamedKey{"F5", 62},         NamedKey{"F6", 63},
    NamedKey{"F7", 64},     NamedKey{"F8", 65},         NamedKey{"F9", 66},
    NamedKey{"F10", 67},    NamedKey{"F11", 68},        NamedKey{"F12", 69},
    NamedKey{"Pause", 72},  NamedKey{"ScrollLock", 71}, NamedKey{"Insert", 73},
    NamedKey{"Delete", 76}, NamedKey{"Home", 74},       NamedKey{"End", 77},
    NamedKey{"PageUp", 75}, NamedKey{"PageDown", 78},
};

// The name a window key's message gives it.
std::string_view NameOf(KeyUsage key) {
    for (const NamedKey& entry : kEligible) {
        if (entry.key == key) return entry.name;
    }
    return "";
}

}  // namespace

std::span<const WindowKeyInfo> WindowKeyTable() { return kWindowKeys; }

KeyUsage WindowKeyUsage(std::string_view name) {
    for (const NamedKey& entry : kEligible) {
        if (SameKeyName(entry.name, name)) return entry.key;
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
            if (setting == info.setting) keys_[size_t(info.action)] = WindowKeyUsage(key);
        }
    }
    for (size_t a = 0; a < kWindowActions; ++a) {
        for (size_t b = a + 1; b < kWindowActions; ++b) {
            if (keys_[a] == keys_[b]) {
                error = std::string(kWindowKeys[a].setting) + " and " + kWindowKeys[b].setting +
                        " are the same key (" + std::string(NameOf(keys_[a])) + ")";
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
