#include "match/state.h"

MatchState Match;
InsectTables Insects;
ShotTable Shots;
SplatterTable Splatter;

void RemoveShot(uint8_t k) {
    if (k >= Shots.ShotCount) return;
    for (uint8_t j = k; j + 1 < Shots.ShotCount; ++j) {
        Shots.ShotX[j] = Shots.ShotX[j + 1];
        Shots.ShotY[j] = Shots.ShotY[j + 1];
        Shots.ShotDir[j] = Shots.ShotDir[j + 1];
        Shots.ShotOwner[j] = Shots.ShotOwner[j + 1];
    }
    --Shots.ShotCount;
}

void RemoveSquare(uint8_t k) {
    if (k >= Insects.SquareCount) return;
    for (uint8_t j = k; j + 1 < Insects.SquareCount; ++j) {
        Insects.SquareX[j] = Insects.SquareX[j + 1];
        Insects.SquareY[j] = Insects.SquareY[j + 1];
        Insects.SquareAge[j] = Insects.SquareAge[j + 1];
    }
    --Insects.SquareCount;
}

namespace {

// A player at the start of a match: its place and facing, alive, no kills, no mine, no
// key held. Animation counter, mine place and mine timer stay as they were.
void StartPlayer(Player& p, int16_t x, int16_t y, uint8_t facing) {
    p.Kills = 0;
    p.X = x;
    p.Y = y;
    p.Facing = facing;
    p.Death = 0;
    p.MineActive = 0;
    p.KeyUp = p.KeyDown = p.KeyLeft = p.KeyRight = p.KeyMine = 0;
}

}  // namespace

void ResetMatchState() {
    Insects.SquareCount = 0;
    Insects.InsectCount = 0;
    Splatter.SplatterCount = 0;
    Shots.ShotCount = 0;
    StartPlayer(Match.Players[Blue], BlueStartX, BlueStartY, FacingRight);
    StartPlayer(Match.Players[Red], RedStartX, RedStartY, FacingLeft);
}
