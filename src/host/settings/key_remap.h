// The players' keys: a physical key of the real keyboard can stand for one of the keys the
// game reads (blue_up = I sends W's scan code when I is pressed), for other layouts, other
// hands or a broken key. Keys not moved send their own codes.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/settings/key_names.h"
#include "host/settings/keys.h"

namespace host {

struct PlayerKeyInfo {
    const char* setting;   // the config file's key
    const char* key;       // the game's own key, by name: what the setting's key sends
    const char* help;
};
std::span<const PlayerKeyInfo> PlayerKeyTable();

class KeyRemap {
public:
    // Takes the key settings (name, physical key) that concern the players; the others are
    // left alone. Names are those of key_names (checked when the settings were read).
    void Configure(const std::vector<std::pair<std::string, std::string>>& keys);
    // The PC key a physical key sends: the game key it stands for, else its own.
    std::optional<KeyCode> KeyFor(KeyUsage place) const;

private:
    std::vector<std::pair<KeyUsage, KeyCode>> moved_;
};

}  // namespace host
