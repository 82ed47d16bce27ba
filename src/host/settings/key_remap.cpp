/*
 * Works out which PC key a real key sends once the players' settings are applied. Configure starts
 * from the built-in keys, lays the settings over them, refuses a key shared by two actions, and
 * only then rebuilds the lists that KeyFor searches. Until a Configure has succeeded those lists
 * are empty, so KeyFor gives a key its own code.
 */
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

bool KeyRemap::Configure(const std::vector<std::pair<std::string, std::string>>& keys, std::string& error) {
    // Each action's key: its setting's, the last one given, or its own.
    struct Action {
        const PlayerKeyInfo* info;
        KeyUsage own, key;
        std::string name;   // the key's name as given
    };
    std::vector<Action> actions;
    for (const PlayerKeyInfo& info : kPlayerKeys) actions.push_back({&info, UsageForName(info.key), UsageForName(info.key), info.key});
    for (const auto& [setting, name] : keys) {
        for (Action& action : actions) {
            if (setting != action.info->setting) continue;
            const KeyUsage physical = UsageForName(name);
            // A name no key has, or a place the PC has no key for, is skipped: the action keeps
            // the key it had so far.
            if (physical == kNoKey || !PcKeyForUsage(physical)) continue;
            action.key = physical;
            action.name = name;
        }
    }
    // Only the final keys are compared, so a swap passes: blue_up = S with blue_down = W leaves no
    // two equal. With blue_up = S alone, blue_down still holds S and the error reads "blue_up: S
    // is already the key of blue_down".
    for (size_t a = 0; a < actions.size(); ++a) {
        for (size_t b = a + 1; b < actions.size(); ++b) {
            if (actions[a].key != actions[b].key) continue;
            // The one moved onto the other's key is named first.
            const bool b_moved = actions[b].key != actions[b].own;
            const Action& mover = b_moved ? actions[b] : actions[a];
            const Action& holder = b_moved ? actions[a] : actions[b];
            error = std::string(mover.info->setting) + ": " + mover.name + " is " +
                    (holder.key == holder.own ? "already the key of " : "also given to ") + holder.info->setting;
            return false;
        }
    }
    moved_.clear();
    freed_.clear();
    keys_.clear();
    for (const Action& action : actions) {
        keys_.emplace_back(action.info->setting, action.key);
        if (action.key == action.own) continue;
        // The optional is read directly, so a row added to kPlayerKeys must name a key the PC has.
        moved_.emplace_back(action.key, *PcKeyForUsage(action.own));
        freed_.push_back(action.own);
    }
    return true;
}

std::optional<KeyCode> KeyRemap::KeyFor(KeyUsage place) const {
    // A swapped key is in both lists, so moved_ has to be searched first: with W and S swapped, W
    // sends S's 0x1F, where freed_ would silence it.
    for (const auto& [physical, key] : moved_) {
        if (physical == place) return key;
    }
    for (const KeyUsage freed : freed_) {
        if (freed == place) return std::nullopt;
    }
    return PcKeyForUsage(place);
}

}  // namespace host
