// The computer player's setting (KORVELT_BOT, the config's `bot`, --bot): which colour it
// plays and at which level, "red", "blue:hard" or "none".
#pragma once
#include <cstdint>
#include <string>

namespace host {

// Easy sees more than twice as late as normal and plans a short way ahead; hard sees
// sooner and plans a little further.
enum class BotLevel : uint8_t { Easy, Normal, Hard };

struct BotChoice {
    bool on = false;
    int player = 1;   // 0 blue, 1 red
    BotLevel level = BotLevel::Normal;
};

// "none", "red", "blue", or either with ":easy", ":normal" or ":hard" (normal when left
// out). False, choice unchanged, on anything else.
bool ParseBot(const std::string& text, BotChoice& choice);
const char* BotLevelName(BotLevel level);

}  // namespace host
