// The results screen after a match and the table of the three best killers.
#pragma once
#include <cstdint>
#include <string_view>

// Paints the results over the last match frame, enters both players into HighScores,
// waits for Enter and composes and shows the main menu again.
void ShowResults();

// Enters a player with this many kills into HighScores when the count beats an entry
// (equal counts never displace one); the name is cut to the table's 8 characters. The
// third place is open only when may_take_third is true (the red player needs at least as
// many kills as the blue one, who is entered after him). True when the player entered.
bool UpdateHighScores(std::string_view name, int16_t kills, bool may_take_third);
