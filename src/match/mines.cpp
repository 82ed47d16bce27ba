#include "match/mines.h"

#include "graphics/video.h"
#include "match/insects.h"
#include "match/match_loop.h"
#include "match/splatter.h"
#include "shell/settings.h"
#include "sound/cues.h"

namespace {

constexpr uint8_t SparoTagBlue = 6;
constexpr uint8_t SparoTagRed = 7;
constexpr uint8_t MortoTagUp = 1;   // + direction: 1 up, 2 down, 3 left, 4 right

int16_t Abs16(int16_t v) { return v < 0 ? int16_t(-v) : v; }

// A shot at (sx, sy) flying d hits the 10x10 box at (tx, ty). Along the line of flight the
// window sits 3 pixels off for up and left but 1 for down and right.
bool HitsBox(uint8_t d, int16_t sx, int16_t sy, int16_t tx, int16_t ty) {
    switch (d) {
        case DirUp:
            return Abs16(int16_t(sy - ty - 3)) < 8 && Abs16(int16_t(sx - tx - 2)) < 8;
        case DirDown:
            return Abs16(int16_t(sy - ty - 1)) < 8 && Abs16(int16_t(sx - tx - 2)) < 8;
        case DirLeft:
            return Abs16(int16_t(sx - tx - 3)) < 8 && Abs16(int16_t(sy - ty - 2)) < 8;
        default:
            return Abs16(int16_t(sx - tx - 1)) < 8 && Abs16(int16_t(sy - ty - 2)) < 8;
    }
}

// A shot at (sx, sy) flying d is about to step onto the 6x6 mine at (mx, my).
bool TouchesMine(uint8_t d, int16_t sx, int16_t sy, int16_t mx, int16_t my) {
    switch (d) {
        case DirUp: return int16_t(sy - 1) == int16_t(my + 5) && Abs16(int16_t(sx - mx)) < 6;
        case DirDown: return int16_t(sy + 6) == my && Abs16(int16_t(sx - mx)) < 6;
        case DirLeft: return int16_t(sx - 1) == int16_t(mx + 5) && Abs16(int16_t(sy - my)) < 6;
        default: return int16_t(sx + 6) == mx && Abs16(int16_t(sy - my)) < 6;
    }
}

// A wall sample of the last frame shown. Outside the screen there is nothing to fly into:
// such a sample stops the shot as a block does.
bool StopsShot(int16_t x, int16_t y) {
    if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return true;
    return VideoMemory()[320 * int32_t(y) + x] == BlockColour;
}

bool MeetsBlock(uint8_t d, int16_t sx, int16_t sy) {
    switch (d) {
        case DirUp: return StopsShot(sx, int16_t(sy - 1)) || StopsShot(int16_t(sx + 5), int16_t(sy - 1));
        case DirDown: return StopsShot(sx, int16_t(sy + 6)) || StopsShot(int16_t(sx + 5), int16_t(sy + 6));
        case DirLeft: return StopsShot(int16_t(sx - 1), sy) || StopsShot(int16_t(sx - 1), int16_t(sy + 5));
        default: return StopsShot(int16_t(sx + 6), sy) || StopsShot(int16_t(sx + 6), int16_t(sy + 5));
    }
}

void AddShot(int16_t x, int16_t y, uint8_t d, uint8_t owner) {
    if (ShotCount >= MaxShots) return;
    ShotX[ShotCount] = x;
    ShotY[ShotCount] = y;
    ShotDir[ShotCount] = d;
    ShotOwner[ShotCount] = owner;
    ++ShotCount;
}

void KillPlayer(uint8_t d, int16_t x, int16_t y, uint8_t& death) {
    PlayCue(MortoSound, uint8_t(MortoTagUp + d));
    MakeSplatter(x, y, d);
    ShotAlive = 0;
    death = 1;
}

// Every insect in the shot's window dies; the one that moves into a freed place is tested next.
void HitInsects(uint8_t d, int16_t sx, int16_t sy, uint8_t owner) {
    uint8_t k = 0;
    while (k < InsectCount) {
        if (!HitsBox(d, sx, sy, InsectX[k], InsectY[k])) {
            ++k;
            continue;
        }
        PlayCue(MortoSound, uint8_t(MortoTagUp + d));
        MakeSplatter(InsectX[k], InsectY[k], d);
        RemoveInsect(k);
        // A kill sends a new square into the other player's half.
        if (owner == OwnerBlue) {
            ++BlueKills;
            if (GameMode == VsMode) NewSquareRight();
        } else {
            ++RedKills;
            if (GameMode == VsMode) NewSquareLeft();
        }
        ShotAlive = 0;
    }
}

void TouchMine(uint8_t d, int16_t sx, int16_t sy, uint8_t active, int16_t mx, int16_t my, uint8_t& timer) {
    if (active == 1 && TouchesMine(d, sx, sy, mx, my)) {
        ShotAlive = 0;
        timer = MineBurstAge - 1;
    }
}

}  // namespace

void LayMine(Player player) {
    PlayCue(MinaSound, 0);
    if (player == Player::Blue) {
        BlueMineX = int16_t(BlueX + 2);
        BlueMineY = int16_t(BlueY + 2);
        BlueMineActive = 1;
        BlueMineTimer = 0;
    } else {
        RedMineX = int16_t(RedX + 2);
        RedMineY = int16_t(RedY + 2);
        RedMineActive = 1;
        RedMineTimer = 0;
    }
}

void BurstMine(Player player) {
    const bool blue = player == Player::Blue;
    PlayCue(SparoSound, blue ? SparoTagBlue : SparoTagRed);
    const int16_t x = blue ? BlueMineX : RedMineX;
    const int16_t y = blue ? BlueMineY : RedMineY;
    if (blue) {
        BlueMineActive = 0;
    } else {
        RedMineActive = 0;
    }
    const uint8_t owner = blue ? OwnerBlue : OwnerRed;
    for (uint8_t d = DirUp; d <= DirRight; ++d) AddShot(x, y, d, owner);
}

void AdvanceMineTimers() {
    if (BlueMineActive == 1 && ++BlueMineTimer == MineBurstAge) BurstMine(Player::Blue);
    if (RedMineActive == 1 && ++RedMineTimer == MineBurstAge) BurstMine(Player::Red);
}

void StepShots() {
    uint8_t j = 0;
    while (j < ShotCount) {
        const uint8_t d = ShotDir[j];
        const int16_t sx = ShotX[j];
        const int16_t sy = ShotY[j];
        ShotAlive = 1;
        if (BlueDeath == 0 && HitsBox(d, sx, sy, BlueX, BlueY)) KillPlayer(d, BlueX, BlueY, BlueDeath);
        if (RedDeath == 0 && HitsBox(d, sx, sy, RedX, RedY)) KillPlayer(d, RedX, RedY, RedDeath);
        HitInsects(d, sx, sy, ShotOwner[j]);
        TouchMine(d, sx, sy, BlueMineActive, BlueMineX, BlueMineY, BlueMineTimer);
        TouchMine(d, sx, sy, RedMineActive, RedMineX, RedMineY, RedMineTimer);

        if (ShotAlive == 0 || MeetsBlock(d, sx, sy)) {
            RemoveShot(j);   // the shot that moves into j is handled next
            continue;
        }
        switch (d) {
            case DirUp: ShotY[j] = int16_t(sy - 1); break;
            case DirDown: ShotY[j] = int16_t(sy + 1); break;
            case DirLeft: ShotX[j] = int16_t(sx - 1); break;
            default: ShotX[j] = int16_t(sx + 1); break;
        }
        ++j;
    }
}
