// The real game played from its start into one match and out, on a PC with the sound card
// and extended memory, for the tests and the benchmarks that run a match as a player starts
// one: the menu's keys at the console's reads, the match's own settings in options.dat.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/host.h"

namespace support {

// The console's keys of one match: Space past the prompt, Enter on play; after the match
// Enter past its results, down to exit and Enter.
constexpr uint8_t kOneMatchMenuKeys[] = {0x39, 0x1C, 0x1C, 0x50, 0x50, 0x50, 0x1C};

// Answers a console read with the next of keys, made and broken; with none left the
// program ends as an exhausted script ends it (exit 255).
void AnswerConsoleRead(std::span<const uint8_t> keys, size_t& next);

// options.dat of a match on the open map between scarlet and indigo: the mode, the least
// time of a frame and the insects' rate.
std::string OpenMapOptions(int mode, int frame_ms, int insect_rate);

// Boots the PC on host over game_dir with the sound card the game finds in BLASTER, runs
// the game to its end and shuts the PC down: the game's exit code.
int RunGameWithCard(const std::string& game_dir, pc::Host& host);

}  // namespace support
