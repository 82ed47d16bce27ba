// The window's own keys: full screen, shots, the GIF, pause and the volume. Each is a
// setting (key_pause = Pause), so a player can move it; none of them reaches the game.
// Only keys that type nothing can be host keys: letters and digits are typed into names.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/settings/key_names.h"

namespace host {

enum class HostAction : uint8_t { FullScreen, Shot, Gif, Pause, VolumeDown, VolumeUp, Mute };
constexpr size_t kHostActions = 7;

struct HostKeyInfo {
    HostAction action;
    const char* setting;   // the config file's key
    const char* key;       // the default key's name
    const char* help;
};
std::span<const HostKeyInfo> HostKeyTable();

// The key that may be a host key (F1..F12, Pause, ScrollLock, Insert, Delete, Home, End,
// PageUp, PageDown), by name ignoring case; kNoKey for any other.
KeyUsage HostKeyUsage(std::string_view name);
// The names a host key may have, for messages.
constexpr const char* kHostKeyNames = "F1..F12, Pause, ScrollLock, Insert, Delete, Home, End, PageUp or PageDown";

class HostKeys {
public:
    HostKeys();
    // Takes the key settings (name, key) that concern host keys; the others are left alone.
    // False, with error set, when two host keys would share a key.
    bool Configure(const std::vector<std::pair<std::string, std::string>>& keys, std::string& error);
    std::optional<HostAction> ActionFor(KeyUsage key) const;
    KeyUsage KeyOf(HostAction action) const { return keys_[size_t(action)]; }

private:
    std::array<KeyUsage, kHostActions> keys_{};
};

}  // namespace host
