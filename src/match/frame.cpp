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
    if (Insects.InsectCount < MaxInsects) {
        Insects.InsectX[Insects.InsectCount] = Insects.SquareX[j];
        Insects.InsectY[Insects.InsectCount] = Insects.SquareY[j];
        Insects.InsectAnim[Insects.InsectCount] = 1;
        Insects.InsectDir[Insects.InsectCount] = uint8_t(pc::Random(4));
        ++Insects.InsectCount;
    }
    RemoveSquare(j);
}

template <bool Masked>
void DrawSquares() {
    uint8_t j = 0;
    while (j < Insects.SquareCount) {
        ++Insects.SquareAge[j];
        if (Insects.SquareAge[j] == HatchAge) {
            HatchSquare(j);   // the square that moves into j is handled next
            continue;
        }
        DrawSpriteBy<Masked>(HatchPicture(Insects.SquareAge[j]), Insects.SquareX[j], Insects.SquareY[j], ScreenBuffer);
        ++j;
    }
}

// Pictures by direction: up, down, left, and right for every other value. Looked up, not
// chosen by a switch, as the directions follow no pattern a guess could learn.
inline uint8_t Way(uint8_t dir) { return dir < 4 ? dir : 3; }

template <bool Masked>
void DrawInsects() {
    static const Sprite10* const Pictures[4][2] = {{&InsectUp1, &InsectUp2},
                                                    {&InsectDown1, &InsectDown2},
                                                    {&InsectLeft1, &InsectLeft2},
                                                    {&InsectRight1, &InsectRight2}};
    const uint8_t count = Insects.InsectCount;
    uint8_t* const target = ScreenBuffer;
    for (uint8_t i = 0; i < count; ++i) {
        // AnimationPicture's choice as an index, as the counters follow no pattern a guess
        // could learn.
        const uint8_t counter = Insects.InsectAnim[i];
        if (counter == 6) Insects.InsectAnim[i] = 0;
        DrawSpriteBy<Masked>(*Pictures[Way(Insects.InsectDir[i])][counter >= 4 ? 1 : 0], Insects.InsectX[i], Insects.InsectY[i],
                             target);
    }
}

template <bool Masked>
void DrawShots() {
    static const Sprite6* const Pictures[4] = {&ShotUp, &ShotDown, &ShotLeft, &ShotRight};
    for (uint8_t i = 0; i < Shots.ShotCount; ++i)
        DrawSpriteBy<Masked>(*Pictures[Way(Shots.ShotDir[i])], Shots.ShotX[i], Shots.ShotY[i], ScreenBuffer);
}

// A player's pictures: up, down, right and left, as the facing codes go, first and second.
struct PlayerPictures {
    const Sprite10* pictures[4][2];
};

template <bool Masked>
void DrawPlayer(Player& p, const PlayerPictures& look) {
    // Facing left for every value past the four.
    const Sprite10* const* two = look.pictures[p.Facing < 4 ? p.Facing : FacingLeft];
    DrawSpriteBy<Masked>(AnimationPicture(p.Anim, *two[0], *two[1]), p.X, p.Y, ScreenBuffer);
}

// Everything of the frame over the arena, in its order. Masked: drawn by the masked moves,
// in a caller compiled for them.
template <bool Masked>
inline void DrawObjects() {
    DrawSquares<Masked>();
    for (const Player& p : Match.Players) {
        if (p.MineActive == 1) DrawSpriteBy<Masked>(MineSprite, p.MineX, p.MineY, ScreenBuffer);
    }
    DrawInsects<Masked>();
    DrawShots<Masked>();
    static const PlayerPictures Looks[PlayerCount] = {
        {{{&BlueUp1, &BlueUp2}, {&BlueDown1, &BlueDown2}, {&BlueRight1, &BlueRight2}, {&BlueLeft1, &BlueLeft2}}},
        {{{&RedUp1, &RedUp2}, {&RedDown1, &RedDown2}, {&RedRight1, &RedRight2}, {&RedLeft1, &RedLeft2}}}};
    for (const PlayerId player : {Blue, Red}) {
        if (Match.Players[player].Death == 0) DrawPlayer<Masked>(Match.Players[player], Looks[player]);
    }
}

#ifdef KORVELT_MASKED_ROWS
// The frame's loops compiled for the masked moves, with all they call inlined into them (a
// function made for another processor is not inlined into one made for the plain x86-64):
// each sprite's rows are drawn inside the loop, without a call.
[[gnu::target("avx512bw,avx512vl"), gnu::flatten]] void DrawObjectsMasked() { DrawObjects<true>(); }
#endif

}  // namespace

void DrawFrame() {
    RestoreBackground();
#ifdef KORVELT_MASKED_ROWS
    if (MaskedRowMoves) {
        DrawObjectsMasked();
    } else {
        DrawObjects<false>();
    }
#else
    DrawObjects<false>();
#endif
    ShowScreen();
}
