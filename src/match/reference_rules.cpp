/*
 * Steps shots and splatter one pixel at a time, directly in the shared tables. A shot is tested
 * where it stands, then moved or removed. A particle is tested at its next place.
 */
#include "match/reference_rules.h"

#include "graphics/video.h"
#include "match/last_frame.h"
#include "match/shot_step.h"
#include "match/state.h"

void StepShots() {
    uint8_t j = 0;
    while (j < Shots.ShotCount) {
        const uint8_t d = Shots.ShotDir[j];
        const int16_t sx = Shots.ShotX[j];
        const int16_t sy = Shots.ShotY[j];
        // One flag serves all shots, so each needs it set afresh.
        Shots.ShotAlive = 1;
        StrikeShot(d, sx, sy, ShotWindow(d, sx, sy), Shots.ShotOwner[j], true);
        // Strikes come first, so a shot stopped by a block still hits.
        if (Shots.ShotAlive == 0 || MeetsBlock(d, sx, sy)) {
            RemoveShot(j);   // the shot that moves into j is handled next
            continue;
        }
        // The coordinate across the flight keeps its value.
        Shots.ShotX[j] = int16_t(sx + StepX[Way(d)]);
        Shots.ShotY[j] = int16_t(sy + StepY[Way(d)]);
        ++j;
    }
}

void StepSplatter(uint8_t i) {
    int16_t x = Splatter.SplatterX[i];
    int16_t y = Splatter.SplatterY[i];
    switch (Splatter.SplatterDir[i]) {
        case DirUp: y = int16_t(y - 1); break;
        case DirDown: y = int16_t(y + 1); break;
        case DirLeft: x = int16_t(x - 1); break;
        default: x = int16_t(x + 1); break;
    }
    if (FloorAt(x, y)) {
        Splatter.SplatterX[i] = x;
        Splatter.SplatterY[i] = y;
        PutPixel(x, y, StainColour, ArenaBuffer);
    } else {
        // Never set to 1 here, so an earlier block stays recorded.
        Splatter.SplatterMoved = 0;
    }
}
