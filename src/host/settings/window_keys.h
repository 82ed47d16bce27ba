// The window's own keys: full screen, shots, the GIF, pause, the volume and the key help. Each is a
// setting (key_pause = Pause), so a player can move it; none of them reaches the game.
// Only keys that type nothing can be window keys: letters and digits are typed into names.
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

enum class WindowAction : uint8_t { FullScreen, Shot, Gif, Pause, VolumeDown, VolumeUp, Mute, Help };
constexpr size_t kWindowActions = 8;

struct WindowKeyInfo {
    WindowAction action;
    const char* setting;   // the config file's key
    const char* key;       // the default key's name
    const char* help;
};
std::span<const WindowKeyInfo> WindowKeyTable();

// The key that may be a window key (F1..F12, Pause, ScrollLock, Insert, Delete, Home, End,
// PageUp, PageDown), by name ignoring case; kNoKey for any other.
KeyUsage WindowKeyUsage(std::string_view name);
// The names a window key may have, for messages.
constexpr const char* kWindowKeyNames = "F1..F12, Pause, ScrollLock, Insert, Delete, Home, End, PageUp or PageDown";

class WindowKeys {
public:
    WindowKeys();
    // Takes the key settings (name, key) that concern window keys; the others are left alone.
    // False, with error set, when two window keys would share a key.
    bool Configure(const std::vector<std::pair<std::string, std::string>>& keys, std::string& error);
    std::optional<WindowAction> ActionFor(KeyUsage key) const;
    KeyUsage KeyOf(WindowAction action) const { return keys_[size_t(action)]; }

private:
    std::array<KeyUsage, kWindowActions> keys_{};
};

}  // namespace host
