/*
 * Holds the match globals and the code that shrinks and clears their tables. Each table is a set
 * of parallel arrays sharing one index, and its count alone marks the live entries. A removal must
 * therefore shift every array together, while a reset need only zero the count.
 */
#include "match/state.h"

int16_t BlueX, BlueY;
uint8_t BlueFacing;
uint8_t BlueAnim;
uint8_t BlueDeath;
int16_t BlueKills;
uint8_t BlueMineActive;
int16_t BlueMineX, BlueMineY;
uint8_t BlueMineTimer;

int16_t RedX, RedY;
uint8_t RedFacing;
uint8_t RedAnim;
uint8_t RedDeath;
int16_t RedKills;
uint8_t RedMineActive;
int16_t RedMineX, RedMineY;
uint8_t RedMineTimer;

uint8_t BlueKeyUp, BlueKeyDown, BlueKeyLeft, BlueKeyRight, BlueKeyMine;
uint8_t RedKeyUp, RedKeyDown, RedKeyLeft, RedKeyRight, RedKeyMine;

pc::FarPtr SavedKeyboardVector;
uint8_t MatchEnded = 1;

uint8_t InsectCount;
int16_t InsectX[MaxInsects], InsectY[MaxInsects];
uint8_t InsectAnim[MaxInsects];
uint8_t InsectDir[MaxInsects];

uint8_t SquareCount;
int16_t SquareX[MaxSquares], SquareY[MaxSquares];
uint8_t SquareAge[MaxSquares];

uint8_t ShotCount;
int16_t ShotX[MaxShots], ShotY[MaxShots];
uint8_t ShotDir[MaxShots];
uint8_t ShotOwner[MaxShots];

uint8_t SplatterCount;
int16_t SplatterX[MaxSplatter], SplatterY[MaxSplatter];
uint8_t SplatterDir[MaxSplatter];

uint8_t ShotAlive;
uint8_t SplatterMoved;

void RemoveShot(uint8_t k) {
    if (k >= ShotCount) return;
    // With four shots and k = 1, entries 2 and 3 move to 1 and 2 and the count falls to 3. A loop
    // that removes k must look at k again, as the next shot now sits there.
    for (uint8_t j = k; j + 1 < ShotCount; ++j) {
        ShotX[j] = ShotX[j + 1];
        ShotY[j] = ShotY[j + 1];
        ShotDir[j] = ShotDir[j + 1];
        ShotOwner[j] = ShotOwner[j + 1];
    }
    --ShotCount;
}

void RemoveSquare(uint8_t k) {
    if (k >= SquareCount) return;
    for (uint8_t j = k; j + 1 < SquareCount; ++j) {
        SquareX[j] = SquareX[j + 1];
        SquareY[j] = SquareY[j + 1];
        SquareAge[j] = SquareAge[j + 1];
    }
    --SquareCount;
}

void ResetMatchState() {
    BlueKills = 0;
    RedKills = 0;
    SquareCount = 0;
    InsectCount = 0;
    SplatterCount = 0;

    BlueX = BlueStartX;
    BlueY = BlueStartY;
    RedX = RedStartX;
    RedY = RedStartY;
    BlueFacing = FacingRight;
    RedFacing = FacingLeft;
    ShotCount = 0;
    BlueDeath = 0;
    RedDeath = 0;
    // Clearing the flag is enough here: the mine's position and timer keep their old values.
    BlueMineActive = 0;
    RedMineActive = 0;
    BlueKeyUp = BlueKeyDown = BlueKeyLeft = BlueKeyRight = BlueKeyMine = 0;
    RedKeyUp = RedKeyDown = RedKeyLeft = RedKeyRight = RedKeyMine = 0;
}
