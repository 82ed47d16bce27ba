#include "match/frame.h"

#include "graphics/sprites.h"
#include "graphics/video.h"
#include "match/state.h"
#include "platform/clock.h"

namespace {

// The picture of a walking object: the first while its counter is below 4, the second from
// 4 on; a counter of 6 starts the cycle again once the second picture has been drawn.
const Sprite10& AnimationPicture(uint8_t& counter, const Sprite10& first, const Sprite10& second) {
    if (counter < 4) return first;
    if (counter == 6) counter = 0;
    return second;
}

const Sprite10& HatchPicture(uint8_t age) {
    if (age <= 5) return HatchFrame1;
    if (age <= 10) return HatchFrame2;
    if (age <= 15) return HatchFrame3;
    if (age <= 20) return HatchFrame4;
    return HatchFrame5;
}

// The square at index j becomes the last insect, facing a random way, and leaves its table.
// Squares and insects together stay within 150, so the insect table has room; the test only
// keeps a write from ever going past it.
void HatchSquare(uint8_t j) {
    if (InsectCount < MaxInsects) {
        InsectX[InsectCount] = SquareX[j];
        InsectY[InsectCount] = SquareY[j];
        InsectAnim[InsectCount] = 1;
        InsectDir[InsectCount] = uint8_t(pc::Random(4));
        ++InsectCount;
    }
    RemoveSquare(j);
}

void DrawSquares() {
    uint8_t j = 0;
    while (j < SquareCount) {
        ++SquareAge[j];
        if (SquareAge[j] == HatchAge) {
            HatchSquare(j);   // the square that moves into j is handled next
            continue;
        }
        DrawSprite10(HatchPicture(SquareAge[j]), SquareX[j], SquareY[j], ScreenBuffer);
        ++j;
    }
}

// Pictures by direction: up, down, left, and right for every other value. Looked up, not
// chosen by a switch, as the directions follow no pattern a guess could learn.
inline uint8_t Way(uint8_t dir) { return dir < 4 ? dir : 3; }

void DrawInsects() {
    static const Sprite10* const Pictures[4][2] = {{&InsectUp1, &InsectUp2},
                                                    {&InsectDown1, &InsectDown2},
                                                    {&InsectLeft1, &InsectLeft2},
                                                    {&InsectRight1, &InsectRight2}};
    const uint8_t count = InsectCount;
    uint8_t* const target = ScreenBuffer;
    for (uint8_t i = 0; i < count; ++i) {
        // AnimationPicture's choice as an index, as the counters follow no pattern a guess
        // could learn.
        const uint8_t counter = InsectAnim[i];
        if (counter == 6) InsectAnim[i] = 0;
        DrawSprite10(*Pictures[Way(InsectDir[i])][counter >= 4 ? 1 : 0], InsectX[i], InsectY[i], target);
    }
}

void DrawShots() {
    static const Sprite6* const Pictures[4] = {&ShotUp, &ShotDown, &ShotLeft, &ShotRight};
    for (uint8_t i = 0; i < ShotCount; ++i) DrawSprite6(*Pictures[Way(ShotDir[i])], ShotX[i], ShotY[i], ScreenBuffer);
}

void DrawBlue() {
    const Sprite10* first = &BlueLeft1;
    const Sprite10* second = &BlueLeft2;
    switch (BlueFacing) {
        case FacingUp: first = &BlueUp1; second = &BlueUp2; break;
        case FacingDown: first = &BlueDown1; second = &BlueDown2; break;
        case FacingRight: first = &BlueRight1; second = &BlueRight2; break;
        default: break;
    }
    DrawSprite10(AnimationPicture(BlueAnim, *first, *second), BlueX, BlueY, ScreenBuffer);
}

void DrawRed() {
    const Sprite10* first = &RedLeft1;
    const Sprite10* second = &RedLeft2;
    switch (RedFacing) {
        case FacingUp: first = &RedUp1; second = &RedUp2; break;
        case FacingDown: first = &RedDown1; second = &RedDown2; break;
        case FacingRight: first = &RedRight1; second = &RedRight2; break;
        default: break;
    }
    DrawSprite10(AnimationPicture(RedAnim, *first, *second), RedX, RedY, ScreenBuffer);
}

}  // namespace

void DrawFrame() {
    RestoreBackground();
    DrawSquares();
    if (BlueMineActive == 1) DrawSprite6(MineSprite, BlueMineX, BlueMineY, ScreenBuffer);
    if (RedMineActive == 1) DrawSprite6(MineSprite, RedMineX, RedMineY, ScreenBuffer);
    DrawInsects();
    DrawShots();
    if (BlueDeath == 0) DrawBlue();
    if (RedDeath == 0) DrawRed();
    ShowScreen();
}
