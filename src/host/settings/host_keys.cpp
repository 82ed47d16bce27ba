/*
 * Keeps which key triggers which window action, as an array of key usages indexed by HostAction.
 * The constructor fills it from the table's default names, Configure overwrites slots from the
 * settings and then looks for clashes, and ActionFor searches it for a given key. Names become
 * usages through HostKeyUsage, whose list of allowed keys is separate from the table of actions.
 */
#include "host/settings/host_keys.h"

#include <array>


namespace host {
namespace {

constexpr std::array kHostKeys{
    HostKeyInfo{HostAction::FullScreen, "key_fullscreen", "F11", "full screen on and off (Alt+Enter too)"},
    HostKeyInfo{HostAction::Shot, "key_shot", "F12", "a screenshot into capture/"},
    HostKeyInfo{HostAction::Gif, "key_gif", "F10", "starts an animated GIF into capture/; again completes it"},
    HostKeyInfo{HostAction::Pause, "key_pause", "Pause", "freezes the game (the pad's Guide button too); again goes on"},
    HostKeyInfo{HostAction::VolumeDown, "key_volume_down", "F8", "the volume 10% lower"},
    HostKeyInfo{HostAction::VolumeUp, "key_volume_up", "F9", "the volume 10% higher"},
    HostKeyInfo{HostAction::Mute, "key_mute", "F7", "sound off and on"},
};
// This checks the count alone. The rows must also stand in HostAction's order, because Configure
// uses an action's number as the row to name in its error.
static_assert(kHostKeys.size() == kHostActions);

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

// The name a host key's message gives it.
std::string_view NameOf(KeyUsage key) {
    for (const NamedKey& entry : kEligible) {
        if (entry.key == key) return entry.name;
    }
    return "";
}

}  // namespace

std::span<const HostKeyInfo> HostKeyTable() { return kHostKeys; }

KeyUsage HostKeyUsage(std::string_view name) {
    for (const NamedKey& entry : kEligible) {
        if (SameKeyName(entry.name, name)) return entry.key;
    }
    return kNoKey;
}

HostKeys::HostKeys() {
    for (const HostKeyInfo& info : kHostKeys) keys_[size_t(info.action)] = HostKeyUsage(info.key);
}

// A later setting for the same action wins, and a name outside the allowed list stores kNoKey. The
// slots are written before the clash check, so they stay changed on false too.
bool HostKeys::Configure(const std::vector<std::pair<std::string, std::string>>& keys,
                         std::string& error) {
    for (const auto& [setting, key] : keys) {
        for (const HostKeyInfo& info : kHostKeys) {
            if (setting == info.setting) keys_[size_t(info.action)] = HostKeyUsage(key);
        }
    }
    // Compared once all settings are in, so two keys can be swapped: key_shot = F10 with key_gif =
    // F12 passes, while key_shot = F11 alone clashes with key_fullscreen.
    for (size_t a = 0; a < kHostActions; ++a) {
        for (size_t b = a + 1; b < kHostActions; ++b) {
            if (keys_[a] == keys_[b]) {
                error = std::string(kHostKeys[a].setting) + " and " + kHostKeys[b].setting +
                        " are the same key (" + std::string(NameOf(keys_[a])) + ")";
                return false;
            }
        }
    }
    return true;
}

std::optional<HostAction> HostKeys::ActionFor(KeyUsage key) const {
    // The first match is enough, since a successful Configure leaves no two actions on one key.
    for (size_t a = 0; a < kHostActions; ++a) {
        if (keys_[a] == key) return HostAction(a);
    }
    return std::nullopt;
}

}  // namespace host
