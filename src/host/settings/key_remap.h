// The players' keys: each action of the game's (blue up, red's mine...) is done by one key
// of the real keyboard, its own by default. A setting moves it: with blue_up = I, I sends
// the game W's scan code and W sends nothing, unless W is given another action (a swap).
// Keys that are no action's send their own codes. For other layouts, other hands or a
// broken key; the window and input scripts take keys through the same moves.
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
    // False, with error naming both settings and the key, when one key would do two
    // actions; nothing is moved then.
    bool Configure(const std::vector<std::pair<std::string, std::string>>& keys, std::string& error);
    // The PC key a physical key sends: the game key of the action it does; nothing for the
    // key of an action moved elsewhere; its own for any other key.
    std::optional<KeyCode> KeyFor(KeyUsage place) const;
    // Each action's key, by its setting, as configured.
    const std::vector<std::pair<const char*, KeyUsage>>& Keys() const { return keys_; }

private:
    std::vector<std::pair<const char*, KeyUsage>> keys_;
    std::vector<std::pair<KeyUsage, KeyCode>> moved_;   // a key doing another key's action
    std::vector<KeyUsage> freed_;                       // a key whose action went elsewhere
};

}  // namespace host
