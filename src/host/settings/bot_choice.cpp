/*
 * Turns the computer player's setting into a BotChoice and a level into its name, both through
 * kLevelNames, so that parsing and naming stay in step.
 */
#include "host/settings/bot_choice.h"

namespace host {

namespace {

struct LevelName {
    BotLevel level;
    const char* name;
};
constexpr LevelName kLevelNames[] = {
    {BotLevel::Easy, "easy"}, {BotLevel::Normal, "normal"}, {BotLevel::Hard, "hard"}};

}  // namespace

const char* BotLevelName(BotLevel level) {
    for (const LevelName& l : kLevelNames) {
        if (l.level == level) return l.name;
    }
    return "normal";
}

bool ParseBot(const std::string& text, BotChoice& choice) {
    if (text == "none") {
        choice = BotChoice{};
        return true;
    }
    const size_t colon = text.find(':');
    // Without a colon substr takes the whole text; "blue:hard" gives "blue" here and "hard" below.
    const std::string who = text.substr(0, colon);
    BotChoice parsed;
    parsed.on = true;
    if (who == "blue") parsed.player = 0;
    else if (who == "red") parsed.player = 1;
    else return false;
    if (colon != std::string::npos) {
        const std::string level = text.substr(colon + 1);
        bool known = false;
        for (const LevelName& l : kLevelNames) {
            if (level == l.name) {
                parsed.level = l.level;
                known = true;
            }
        }
        // "red:" fails here, since its empty level matches no name. The result is gathered in
        // parsed, so choice is still untouched.
        if (!known) return false;
    }
    choice = parsed;
    return true;
}

}  // namespace host
