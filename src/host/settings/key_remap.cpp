#include "host/settings/key_remap.h"

#include <array>


namespace host {
namespace {

constexpr std::array kPlayerKeys{
    PlayerKeyInfo{"blue_up", "W", "blue moves up"},
    PlayerKeyInfo{"blue_down", "S", "blue moves down"},
    PlayerKeyInfo{"blue_left", "A", "blue moves left"},
    PlayerKeyInfo{"blue_right", "D", "blue moves right"},
    PlayerKeyInfo{"blue_mine", "R", "blue lays a mine"},
    PlayerKeyInfo{"red_up", "Up", "red moves up (and the menus' cursor)"},
    PlayerKeyInfo{"red_down", "Down", "red moves down (and the menus' cursor)"},
    PlayerKeyInfo{"red_left", "Left", "red moves left"},
    PlayerKeyInfo{"red_right", "Right", "red moves right"},
    PlayerKeyInfo{"red_mine", "RCtrl", "red lays a mine (either Ctrl does)"},
};

}  // namespace

std::span<const PlayerKeyInfo> PlayerKeyTable() { return kPlayerKeys; }

void KeyRemap::Configure(const std::vector<std::pair<std::string, std::string>>& keys) {
    moved_.clear();
    for (const auto& [setting, name] : keys) {
        for (const PlayerKeyInfo& info : kPlayerKeys) {
            if (setting != info.setting) continue;
            const KeyUsage physical = UsageForName(name);
            const std::optional<KeyCode> game_key = PcKeyForUsage(UsageForName(info.key));
            if (physical == kNoKey || !game_key) continue;
            std::erase_if(moved_, [&](const auto& entry) { return entry.first == physical; });
            moved_.emplace_back(physical, *game_key);
        }
    }
}

std::optional<KeyCode> KeyRemap::KeyFor(KeyUsage place) const {
    for (const auto& [physical, key] : moved_) {
        if (physical == place) return key;
    }
    return PcKeyForUsage(place);
}

}  // namespace host
