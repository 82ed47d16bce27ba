/*
 * Builds the help panel's text by joining two tables of settings with the session's overrides: a
 * table row gives a setting and its default key, and KeyOf lets a given key replace that default.
 */
#include "host/window/key_help.h"

#include <cstring>

#include "host/settings/window_keys.h"
#include "host/settings/key_remap.h"

namespace host {
namespace {

// The key a setting names in this session.
std::string KeyOf(const std::vector<std::pair<std::string, std::string>>& keys, const char* setting,
                  const char* fallback) {
    std::string key = fallback;
    // No early exit: when a setting is given twice, the last one wins.
    for (const auto& [name, value] : keys) {
        if (name == setting) key = value;
    }
    return key;
}

// Longer text comes back uncut, so a key name over 11 characters pushes its help text right.
std::string Padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

std::vector<std::string> KeyHelpLines(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::vector<std::string> lines = {"KORVELT keys (any key goes back to the game)", ""};
    // A player's line: each action and its key, "up W  down S ...".
    for (const char* player : {"blue", "red"}) {
        std::string line = Padded(player, 6);
        for (const PlayerKeyInfo& info : PlayerKeyTable()) {
            // For "blue" prefix is 5: four characters must match, the fifth must be '_', and the
            // action's name starts at offset 5.
            const size_t prefix = std::strlen(player) + 1;
            if (std::strncmp(info.setting, player, prefix - 1) != 0 || info.setting[prefix - 1] != '_') continue;
            line += std::string(info.setting + prefix) + " " + KeyOf(keys, info.setting, info.key) + "  ";
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    lines.push_back("menus the cursor keys move, Enter chooses, Esc leaves");
    lines.push_back("");
    lines.push_back("the window's own keys:");
    for (const WindowKeyInfo& info : WindowKeyTable())
        lines.push_back("  " + Padded(KeyOf(keys, info.setting, info.key), 11) + info.help);
    return lines;
}

}  // namespace host
