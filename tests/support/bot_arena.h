// Computer matches for the tests and the benchmarks: the bot against the scripted random
// walker or against another bot, played by the real match over the virtual PC, the bots
// seeing each frame's picture and pressing their keys at the input point after it, as the
// session hands them over. The outcome is read from the match's results afterwards.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/session/bot.h"

namespace support {

// One side of a match: a bot of a level, or the random walker: it holds a random way (or
// none) for 1 to 40 frames at a time, and lays a mine at one change in three.
struct ArenaPlayer {
    bool walker = true;
    host::BotLevel level = host::BotLevel::Normal;
};
inline ArenaPlayer Walker() { return {}; }
inline ArenaPlayer BotAt(host::BotLevel level) { return {false, level}; }

struct ArenaMatch {
    uint32_t seed = 0;        // the time of day the match's Randomize reads (KORVELT_CLOCK)
    ArenaPlayer blue, red;
    uint8_t mode = 0;         // VsMode
    std::string map;          // a map file name; "" keeps the stored one
    int most_frames = 8000;   // then Esc ends it, drawn
};

struct ArenaResult {
    int winner = -1;          // 0 blue, 1 red, -1 drawn (both died, or neither)
    bool blue_dead = false, red_dead = false;
    int frames = 0;
    int blue_kills = 0, red_kills = 0;
    // Each side's bot: its processor time in See and Act, the frames it saw and acted on, its
    // longest frame.
    double bot_seconds[2] = {0, 0};
    int bot_frames[2] = {0, 0};
    double bot_longest[2] = {0, 0};
};

// "HH:MM:SS.CC" of a seed: the clock a headless run is given for the same match.
std::string ArenaClock(uint32_t seed);

// Called at each frame of a match, after the bots have seen it (pixels: the picture) and
// acted on it, with the bots (nullptr for the walker): a test looks at them beside the match.
using ArenaWatch = std::function<void(const uint8_t* pixels, int frame, const host::Bot* blue, const host::Bot* red)>;

// Plays the matches one after another on one PC booted over game_dir (a copy of the built
// game's data), without sound.
std::vector<ArenaResult> PlayArena(const std::string& game_dir, const std::vector<ArenaMatch>& matches,
                                   const ArenaWatch& watch = nullptr);

// Of decided matches, the lower end of the 95 % Wilson interval of the share won.
double WilsonLower(int won, int decided);

}  // namespace support
